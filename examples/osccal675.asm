; osccal675.asm - two LEDs on GP0 and GP1 of a PIC12F675 light in turn, like
; the lights at a level crossing, on the internal 4 MHz oscillator trimmed
; with the chip's own factory calibration.
;
; Every 12F675 leaves the factory with a RETLW instruction in its last
; program word, 0x3FF, that returns the calibration value of its internal
; oscillator; written to OSCCAL, it trims the oscillator to 4 MHz within 1%.
; The program calls that word once at start-up and places no code there, so
; the factory's word stays as it is (tarvek warns about code placed on it).
; A programmer that erases the chip must read the word first and write it
; back, as most do.
;
; Wiring: LEDs with 330 ohm resistors from GP0 (pin 7) and GP1 (pin 6) to
; ground; +5 V on VDD (pin 1), ground on VSS (pin 8).
;
;   tarvek examples/osccal675.asm  -> examples/osccal675.hex

        device  pic12f675
        include "p12f675.inc"   ; STATUS, GPIO, TRISIO, OSCCAL, GP0, F, ...

; Internal oscillator with GP4 and GP5 left as I/O pins, no watchdog, and GP3
; as an input instead of the reset pin.
        config  FOSC=INTRCIO, WDTE=OFF, MCLRE=OFF

HALF    equ     250             ; each LED lights for this many ms, 1 to 255

        org     GPR_BANK0_START, reg    ; RAM for the delay
ms      ds      1               ; milliseconds still to wait
count   ds      1               ; turns of the 1 ms loop

        org     0
reset   bsf     STATUS, RP0     ; bank 1, where OSCCAL, ANSEL and TRISIO are
        call    0x3FF           ; the factory's RETLW: W = calibration value
        movwf   OSCCAL          ; the oscillator now runs at 4 MHz
        clrf    ANSEL           ; no analog inputs: GP0, GP1, GP2, GP4 digital
        movlw   b'11111100'     ; GP0 and GP1 outputs (0), the others inputs
        movwf   TRISIO
        bcf     STATUS, RP0     ; back to bank 0
        movlw   b'00000111'     ; comparator off, so GP0..GP2 are port pins
        movwf   CMCON
        movlw   1 << GP0        ; light the LED on GP0 first
        movwf   GPIO

swap    call    wait
        movlw   b'00000011'     ; GP0 and GP1 ...
        xorwf   GPIO, F         ; ... flipped: the lit LED goes off, the other on
        goto    swap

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

; gpsim's 12F675 leaves the last word erased, so in the simulator the CALL
; above would find no RETLW there. A build for gpsim supplies one:
;   tarvek -DSIMULATE -g examples/osccal675.asm
; (tarvek then warns that this word overwrites the calibration value: in
; the simulator there is none to keep). Never program such a build.
        if      defined(SIMULATE)
        org     0x3FF
        retlw   0x80            ; a middle calibration value
        endif

        end
