; Pseudo-instructions and RETURN on the 12-bit core.
        LIST    P=12F508
        #include <p12f508.inc>

        __CONFIG _MCLRE_ON & _CP_OFF & _WDT_OFF & _IntRC_OSC

        CBLOCK  0x07
        value, other
        ENDC

        ORG     0
start   movwf   OSCCAL
        call    sub
        movfw   value
        tstf    other
        negf    value, f
        addcf   value, f
        subcf   other, f
        adddcf  value, w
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
        bc      start
        bnc     start
        bz      start
        bnz     start
        bdc     start
        bndc    start
        b       start
        goto    far
sub     movlw   1
        return                  ; RETLW 0 on this core
        RETURN

        ORG     0x100
far     call    sub
        goto    start
        END
