; steps1840.asm - a light that runs to and fro along three LEDs on RA0, RA1
; and RA2 of a PIC12F1840 (RA0, RA1, RA2, RA1, RA0, ...), a step every tenth
; of a second, timed by the Timer 0 interrupt. The chip runs on its internal
; oscillator at its reset speed, 500 kHz: 125 000 instructions a second.
;
; Wiring: an LED with a 330 ohm resistor from each of RA0 (pin 7), RA1
; (pin 6) and RA2 (pin 5) to ground; +5 V on VDD (pin 1), ground on VSS
; (pin 8), a 10 kohm pull-up on MCLR (pin 4).
;
; The enhanced core saves W, STATUS, BSR, PCLATH and the FSRs when an
; interrupt comes, and RETFIE brings them back: the interrupt routine
; selects the bank of TMR0 with no care for the bank the main loop is in
; (bank 2, for LATA), and saves nothing itself. The LED pattern is a table
; of RETLW words that BRW jumps into: BRW adds W to the address of the
; next word, whatever PCLATH holds.
;
;   tarvek examples/steps1840.asm  -> examples/steps1840.hex

        device  pic12f1840
        include "p12f1840.inc"  ; LATA, TRISA, ANSELA, TMR0, INTCON, ...

; Internal oscillator, no watchdog, MCLR as the reset pin, no low-voltage
; programming.
        config  FOSC=INTOSC, WDTE=OFF, MCLRE=ON, LVP=OFF

RELOAD  equ     256 - 125       ; Timer 0 overflows each 125 x 4 instructions: 4 ms
STEP_TICKS equ  25              ; 25 x 4 ms: a step each 100 ms

        org     GPR_SHARED_START, reg   ; common RAM: the same in every bank
step    ds      1               ; the place in the pattern: 0 to 3
laps    ds      1               ; patterns shown to their end
ticks   ds      1               ; interrupts since the last step

        org     0
        goto    start

; ---- The interrupt: Timer 0 has overflowed ---------------------------------
        org     4
tick    bcf     INTCON, TMR0IF  ; INTCON is in every bank
        incf    ticks, F
        banksel TMR0            ; bank 0: RETFIE gives the main loop its bank back
        movlw   RELOAD
        addwf   TMR0, F         ; the next overflow 125 counts after this one
        retfie

; ---- Start: the pins and the timer -------------------------------------------
start   banksel ANSELA          ; bank 3
        clrf    ANSELA          ; RA0 to RA2 digital, not analog
        banksel TRISA           ; bank 1
        movlw   b'11111000'
        movwf   TRISA           ; RA0 to RA2 outputs
        movlw   b'10000001'     ; Timer 0 counts instructions through a 1:4 prescaler
        movwf   OPTION_REG
        banksel LATA            ; bank 2, for the rest of the program
        clrf    LATA
        clrf    step
        clrf    laps
        clrf    ticks
        bsf     INTCON, TMR0IE
        bsf     INTCON, GIE     ; interrupts on

; ---- The main loop: show a step, wait for the interrupts to count 25 ---------
loop    movf    step, W
        call    pattern
        movwf   LATA            ; bank 2 still, whatever the interrupts did
wait    movlw   STEP_TICKS
        subwf   ticks, W        ; Carry set once ticks >= STEP_TICKS
        btfss   STATUS, C
        bra     wait
        clrf    ticks
        incf    step, F         ; the next step, 3 wrapping to 0
        movlw   4
        xorwf   step, W
        btfss   STATUS, Z
        bra     loop
        clrf    step
        incf    laps, F
        bra     loop

; The LEDs of step W, 0 to 3.
pattern brw                     ; jump W words further
        retlw   b'001'          ; RA0
        retlw   b'010'          ; RA1
        retlw   b'100'          ; RA2
        retlw   b'010'          ; RA1

        end
