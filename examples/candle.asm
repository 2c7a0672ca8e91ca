; candle.asm - a flickering candle LED on GP2 of a PIC12C508, running on
; the internal 4 MHz oscillator.
;
; An 8-bit shift register with feedback (LFSR) draws a random number about
; sixty times a second; a RETLW table turns it into a brightness that looks
; like a flame, and a software PWM loop drives the LED with it.
;
;   tarvek examples/candle.asm     -> examples/candle.hex

        device  pic12c508
        config  osc=intrc, wdt=off, cp=off, mclr=off

        include "p12c508.inc"   ; register and bit names, shipped with tarvek

LED     equ     2               ; GP2

        org     0x07, reg       ; general purpose registers
random  ds      1
level   ds      1
phase   ds      1
frames  ds      1

        org     0
reset   movwf   OSCCAL          ; the factory calibration arrives in W
        movlw   b'11111011'     ; GP2 output, the others inputs
        tris    GPIO
        movlw   b'11011111'     ; T0CS off: GP2 is a port pin, not T0CKI
        option
        clrf    GPIO
        movlw   0x5A            ; any seed but 0
        movwf   random

frame   call    next_random
        movf    random, 0
        andlw   0x0F
        call    flame           ; W = brightness 0..31
        movwf   level
        movlw   40              ; PWM periods per frame, about 16 ms
        movwf   frames
period  clrf    phase
step    movf    level, 0
        subwf   phase, 0        ; C set when phase >= level
        btfss   STATUS, C
        bsf     GPIO, LED       ; on for the first `level` steps
        btfsc   STATUS, C
        bcf     GPIO, LED
        incf    phase, 1
        movlw   32
        subwf   phase, 0
        btfss   STATUS, Z
        goto    step
        decfsz  frames, 1
        goto    period
        goto    frame

; Galois LFSR with the taps 0xB8: shift right, and when a 1 falls out,
; XOR in the taps. Runs through all 255 non-zero values.
next_random
        bcf     STATUS, C
        rrf     random, 1
        movlw   0xB8
        btfsc   STATUS, C
        xorwf   random, 1
        retlw   0

; W = 0..15 -> brightness. Subroutines and computed jumps must stay in
; the first 256 words on this core.
flame   addwf   PCL, 1
        retlw   31, 28, 31, 24, 30, 18, 31, 27, 22, 31, 29, 12, 31, 26, 20, 30

        end
