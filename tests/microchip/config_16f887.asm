; The two-argument __CONFIG on a part with two configuration words.
        LIST    P=16F887
        #include <p16f887.inc>
        ERRORLEVEL -302

        __CONFIG _CONFIG1, _INTRC_OSC_NOCLKOUT & _WDT_OFF & _MCLRE_ON & _LVP_OFF
        __CONFIG _CONFIG2, _BOR21V & _WRT_HALF
        __IDLOCS 0ABCD

        ORG     0
        banksel TRISB
        clrf    TRISB
        banksel PORTB
        movlw   _CONFIG2 - _CONFIG1
        movwf   PORTB
        goto    $
        END
