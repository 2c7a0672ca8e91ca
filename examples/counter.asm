; counter.asm - counts 0 to 9 on a seven-segment display, one digit a
; second, on a PIC16F84 at 4 MHz.
;
; The segments a to g of a common-cathode display sit on RB0 to RB6. The
; segment patterns are a RETLW table; the digit to start from is kept in
; data EEPROM, so it can be changed with the programmer alone.
;
;   tarvek examples/counter.asm    -> examples/counter.hex

        device  pic16f84
        config  osc=xt, wdt=off, pwrt=on, cp=off
        picid   1, 0, 0, 0      ; version 1.0

        include "p16f84.inc"    ; register and bit names, shipped with tarvek

bank0   macro
        bcf     STATUS, RP0
        endm

bank1   macro
        bsf     STATUS, RP0
        endm

        org     0x0C, reg       ; general purpose registers
digit   ds      1
count1  ds      1
count2  ds      1
count3  ds      1

        org     0, edata
        edata   3               ; the first digit shown after reset
        edata   "count 0-9"     ; a note for whoever reads the chip

        org     0
reset   bank1
        clrf    TRISB & 0x7F    ; port B: all outputs (TRISB is 0x86, in bank 1)
        bank0
        clrf    PORTB
        clrf    EEADR           ; read EEPROM cell 0
        bank1
        bsf     EECON1 & 0x7F, RD
        bank0
        movf    EEDATA, 0
        movwf   digit

show    movlw   10
        subwf   digit, 0        ; C set when digit >= 10
        btfsc   STATUS, C
        clrf    digit           ; wrap round, also after a blank EEPROM
        movf    digit, 0
        call    segments
        movwf   PORTB
        call    second
        incf    digit, 1
        goto    show

; W = 0..9 -> the pattern gfedcba of that digit. The table must not cross
; a 256-word boundary, since only PCL is written.
segments
        addwf   PCL, 1
        retlw   0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F

; About one second at 4 MHz: 5 x 256 x 256 turns of a 3-cycle loop.
second  movlw   5
        movwf   count3
outer   clrf    count2
middle  clrf    count1
inner   decfsz  count1, 1
        goto    inner
        decfsz  count2, 1
        goto    middle
        decfsz  count3, 1
        goto    outer
        return

        end
