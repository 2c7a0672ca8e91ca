; The vendor's pseudo-instructions on a 14-bit part, each once or more.
        LIST    P=16F877A
        #include <p16f877a.inc>

        CBLOCK  0x20
        value, other
        ENDC

        ORG     0
start   movfw   value
        tstf    other
        negf    value, f
        negf    value, w
        addcf   value, f
        addcf   other, w
        adddcf  value, f
        subcf   value, f
        subcf   other, w
        subdcf  value, f
        clrc
        setc
        clrdc
        setdc
        clrz
        setz
        skpc
        skpnc
        skpdc
        skpndc
        skpz
        skpnz
        b       start
        bc      start
        bnc     start
        bdc     start
        bndc    start
        bz      start
        bnz     start
        b       near
        bz      near
near    lcall   far
        lgoto   far
        lcall   start
        lgoto   near
        MOVFW   other
        SKPZ
        BZ      near

        ORG     0x1234
far     lgoto   start
        END
