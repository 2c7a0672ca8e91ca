; A 16F84A program with an interrupt handler saving W and STATUS.
        LIST    P=16F84A, R=DEC
        #include "p16f84a.inc"
        ERRORLEVEL -302

        __CONFIG _CONFIG, _HS_OSC & _WDT_OFF & _PWRTE_ON   ; the address given

w_save  EQU     0x0C
s_save  EQU     0x0D
ticks   EQU     0x0E

        ORG     0x000
        goto    main
        ORG     0x004
        movwf   w_save
        swapf   STATUS, w
        movwf   s_save
        bcf     INTCON, T0IF
        incf    ticks, f
        swapf   s_save, w
        movwf   STATUS
        swapf   w_save, f
        swapf   w_save, w
        retfie

main    bsf     STATUS, RP0
        movlw   B'10000111'
        movwf   OPTION_REG
        clrf    TRISB
        bcf     STATUS, RP0
        movlw   (1 << GIE) | (1 << T0IE)
        movwf   INTCON
loop    movf    ticks, w
        movwf   PORTB
        sleep
        clrwdt
        goto    loop
        END
Nothing after END is read, not even this line ( ) or this one:
        movlw   1
