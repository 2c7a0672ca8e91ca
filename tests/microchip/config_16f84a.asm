; __CONFIG with the header's symbols, __IDLOCS, __MAXRAM and __BADRAM.
        PROCESSOR 16F84A
        #include <p16f84a.inc>

        __CONFIG _XT_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF
        __IDLOCS H'1234'

        ORG     0
        movlw   _XT_OSC & 0FF
        movwf   PORTB
        goto    $
        END
