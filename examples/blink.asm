; blink.asm - toggles an LED on RB0 of a PIC16F84 with a software delay.
;
;   tarvek examples/blink.asm      -> examples/blink.hex

        device  pic16f84
        include "p16f84.inc"    ; STATUS, PORTB, TRISB, RP0, ...: shipped with tarvek

COUNT1  equ     0x0C
COUNT2  equ     0x0D

        config  osc=xt, wdt=off, pwrt=on, cp=off

        org     0
reset   bsf     STATUS, RP0     ; bank 1
        clrf    TRISB & 0x7F    ; all of port B are outputs
        bcf     STATUS, RP0     ; bank 0
        clrf    PORTB

loop    movlw   1
        xorwf   PORTB, 1        ; toggle RB0
        call    delay
        goto    loop

; About 200 ms at 4 MHz: two nested countdowns of 256.
delay   clrf    COUNT1
        clrf    COUNT2
inner   decfsz  COUNT1, 1
        goto    inner
        decfsz  COUNT2, 1
        goto    inner
        return
