; sos.asm - flashes S O S in Morse code on RB0 of a PIC16F84, using the
; macro library in macros.inc.
;
;   tarvek examples/sos.asm            -> examples/sos.hex

        device  pic16f84
        config  osc=xt, wdt=off, pwrt=on, cp=off
        include "macros.inc"

PORTB   equ     0x06
TRISB   equ     0x06            ; 0x86 in bank 1
LED     equ     0               ; RB0
DIT     equ     150             ; milliseconds

; flash n,dits: n flashes, each lit for the given number of dits and
; followed by one dark dit. (Macro arguments end at a blank: RAM+2, not RAM + 2.)
flash   macro
        local
        movlf   \1,RAM+2
=again  bsf     PORTB, LED
        movlf   \2,RAM+3
=lit    delay_ms DIT
        decfsz  RAM+3, 1
        goto    =lit
        bcf     PORTB, LED
        delay_ms DIT
        decfsz  RAM+2, 1
        goto    =again
        endlocal
        endm

        org     0
        bank1
        clrf    TRISB           ; port B drives
        bank0
        clrf    PORTB

loop    flash   3,1             ; S
        flash   3,3             ; O
        flash   3,1             ; S
        movlf   4,RAM+3         ; the pause between words: four more dits
pause   delay_ms DIT
        decfsz  RAM+3, 1
        goto    pause
        goto    loop
