; A 10F200 program: OSCCAL, OPTION, TRIS and a delay loop on GP2.
        list    p=10F200
        #include <p10f200.inc>

        __CONFIG _MCLRE_OFF & _CP_OFF & _WDT_OFF

        cblock  0x10
        d1
        d2
        endc

        org     0
        movwf   OSCCAL
        movlw   ~(1<<T0CS)
        option
        movlw   b'1011'
        tris    GPIO
main:   movlw   1 << GP2
        xorwf   GPIO, f
        call    delay
        goto    main

delay   movlw   .200
        movwf   d1
outer   clrf    d2
inner   decfsz  d2, f
        goto    inner
        decfsz  d1, f
        goto    outer
        retlw   0
        end
