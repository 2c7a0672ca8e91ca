; BANKSEL, BANKISEL, PAGESEL and PAGESELW across the four banks and pages.
        LIST    P=16F877A
        #include <p16f877a.inc>
        ERRORLEVEL -302, -306

        CBLOCK  0x20
        var0
        ENDC
        CBLOCK  0xA0
        var1
        ENDC
        CBLOCK  0x110
        var2
        ENDC
        CBLOCK  0x190
        var3
        ENDC

        ORG     0
        BANKSEL TRISB
        clrf    TRISB
        banksel var2
        clrf    var2
        BANKSEL var3
        clrf    var3
        BANKSEL PORTB
        clrf    PORTB
        BANKISEL var2
        movlw   low var2
        movwf   FSR
        bankisel var0
        PAGESEL far1
        call    far1
        pagesel far3
        goto    far3
        PAGESELW near              ; gpasm loads the page number (0 here)
        call    near
        PAGESEL far2
        call    far2
        PAGESEL $
        goto    $
near    return

        ORG     0x800
far1    return
        ORG     0x1000
far2    retlw   2
        ORG     0x1800
far3    BANKSEL var1
        movwf   var1
        PAGESEL 0
        goto    0
        END
