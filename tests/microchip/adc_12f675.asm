; A 12F675 program: OSCCAL from the last word, bank 1 registers, ADC.
        LIST    P=12F675
        #include <p12f675.inc>
        errorlevel -302

        __CONFIG _INTRC_OSC_NOCLKOUT & _WDT_OFF & _PWRTE_ON & _MCLRE_OFF & _BODEN_ON & _CP_OFF & _CPD_OFF

        CBLOCK  0x20
        result, flags
        ENDC

        ORG     0
        goto    init
        ORG     4
        retfie
init    bsf     STATUS, RP0
        call    3FF
        movwf   OSCCAL
        movlw   b'00010001'
        movwf   ANSEL
        movlw   b'00001'
        movwf   TRISIO
        bcf     STATUS, RP0
        movlw   07
        movwf   CMCON
        movlw   (1 << ADON) | (1 << ADFM)
        movwf   ADCON0
again   bsf     ADCON0, GO_DONE
wait    btfsc   ADCON0, GO
        goto    wait
        bsf     STATUS, RP0
        movf    ADRESL, w
        bcf     STATUS, RP0
        movwf   result
        swapf   result, w
        andlw   0x0F
        movwf   GPIO
        goto    again
        END
