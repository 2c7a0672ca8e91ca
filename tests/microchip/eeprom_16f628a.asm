; DE into the data EEPROM at 0x2100, beside code and configuration.
        LIST    P=16F628A
        #include <p16f628a.inc>

        __CONFIG _INTOSC_OSC_NOCLKOUT & _WDT_OFF & _LVP_OFF & _MCLRE_ON & _BOREN_OFF

        ORG     0
        movlw   7
        movwf   CMCON
        goto    $

        ORG     H'2100'
        DE      "Hello", 0
        de      1, 2, .3, 0FF
        DE      'x'
        de      "end"
        END
