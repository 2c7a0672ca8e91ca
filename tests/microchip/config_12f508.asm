; __CONFIG and __IDLOCS on a 12-bit part (the word at 0xFFF, IDs after
; program memory), and the OSCCAL move at the reset vector.
        LIST    P=12F508
        #include <p12f508.inc>

        __CONFIG _MCLRE_OFF & _CP_OFF & _WDT_OFF & _IntRC_OSC
        __IDLOCS 0421

        ORG     0
        movwf   OSCCAL
        movlw   ~(1 << GP2) & 3F
        tris    GPIO
        movlw   b'11000111'
        option
loop    bsf     GPIO, GP2
        bcf     GPIO, GP2
        goto    loop
        END
