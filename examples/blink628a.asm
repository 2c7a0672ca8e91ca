; blink628a.asm - blinks an LED on RB0 of a PIC16F628A, once a second
; (half a second on, half a second off), on the chip's internal 4 MHz
; oscillator: no crystal, no capacitors.
;
; Wiring: an LED with a 330 ohm resistor from RB0 (pin 6) to ground;
; +5 V on VDD (pin 14), ground on VSS (pin 5). Nothing else is needed:
; with MCLRE off the MCLR pin (RA5) needs no pull-up resistor.
;
;   tarvek examples/blink628a.asm  -> examples/blink628a.hex

        device  pic16f628a
        include "p16f628a.inc"  ; STATUS, PORTB, TRISB, RP0, RB0, F, ...

; Internal oscillator with RA6 and RA7 left as I/O pins, no watchdog, no
; low-voltage programming (it would take RB4 as its PGM pin), and RA5 as an
; input instead of the reset pin. The other fuses keep their erased values.
        config  FOSC=INTOSCIO, WDTE=OFF, LVP=OFF, MCLRE=OFF

LED     equ     RB0             ; the LED's pin on port B
HALF    equ     250             ; LED on (or off) for this many ms, 1 to 255

        org     GPR_BANK0_START, reg    ; RAM for the delay
ms      ds      1               ; milliseconds still to wait
count   ds      1               ; turns of the 1 ms loop

        org     0
reset   bsf     STATUS, RP0     ; bank 1, where TRISB is
        bcf     TRISB, LED      ; LED pin: output (a 0 in TRISB)
        bcf     STATUS, RP0     ; back to bank 0
        clrf    PORTB           ; start with the LED off

blink   movlw   1 << LED        ; the LED's bit ...
        xorwf   PORTB, F        ; ... flipped: on becomes off, off on
        call    wait
        goto    blink

; Waits HALF milliseconds. At 4 MHz an instruction takes 1 us (2 us for a
; jump or a skip), so one pass of the outer loop takes 1000 us: 2 to set up,
; 249 turns of 4 us less 1 for the last, and 3 at the end.
wait    movlw   HALF
        movwf   ms
wait_ms movlw   249
        movwf   count
turn    nop
        decfsz  count, F
        goto    turn
        decfsz  ms, F
        goto    wait_ms
        return

        end
