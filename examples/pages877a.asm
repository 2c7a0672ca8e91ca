; pages877a.asm - a PIC16F877A program that uses all four pages of its
; program memory (8K words, four pages of 2K) and two banks of its RAM.
;
; The main loop in page 0 calls a subroutine in each of the other pages:
;   page 1 (0x0800)  setup:   port B as outputs (TRISB is in bank 1)
;   page 2 (0x1000)  flash:   all of port B on
;   page 3 (0x1800)  pattern: the next of four LED patterns, from a table
; Port B shows, in turn: 0x01 once, then 0xFF, 0x81, 0xFF, 0x42, 0xFF,
; 0x24, 0xFF, 0x18, and again from 0xFF, 0x81. There is no delay: watch
; port B in a simulator, or add one to see it on eight LEDs.
;
; A CALL or GOTO holds 11 bits of the address, the place within a page;
; PCLATH bits 3 and 4 give the page. So each CALL into another page is
; preceded by "pagesel" (it sets PCLATH for the target) and followed by
; "pagesel $" (it sets PCLATH back to the page of the caller, for its own
; GOTOs and CALLs; RETURN needs nothing, it takes the full address back).
;
;   tarvek examples/pages877a.asm  -> examples/pages877a.hex

        device  pic16f877a
        include "p16f877a.inc"  ; STATUS, PORTB, TRISB, PCL, PCLATH, F, W

; Crystal oscillator up to 4 MHz, no watchdog, no low-voltage programming.
        config  FOSC=XT, WDTE=OFF, LVP=OFF

        org     GPR_BANK0_START, reg
step    ds      1               ; the next pattern: 0 to 3
index   ds      1               ; pattern's copy of W

; ---- Page 0: the main loop ----------------------------------------------
        org     0
main    pagesel setup           ; PCLATH: page 1
        call    setup
        pagesel $               ; PCLATH: page 0 again

loop    pagesel flash           ; page 2
        call    flash
        pagesel $

        movf    step, W         ; W: 0 to 3
        pagesel pattern         ; page 3
        call    pattern         ; W: the pattern
        pagesel $
        movwf   PORTB

        incf    step, F         ; the next pattern, 3 wrapping to 0
        movlw   3
        andwf   step, F
        goto    loop            ; in page 0: PCLATH says page 0

; ---- Page 1: port B as outputs ----------------------------------------------
        org     0x0800
setup   banksel TRISB           ; bank 1
        clrf    TRISB           ; port B: all outputs
        banksel PORTB           ; bank 0 again
        movlw   0x01
        movwf   PORTB           ; the mark of setup
        clrf    step
        return

; ---- Page 2: all LEDs on ------------------------------------------------------
        org     0x1000
flash   movlw   0xFF
        movwf   PORTB           ; the mark of flash
        return

; ---- Page 3: the pattern for W = 0 to 3 ----------------------------------------
; A computed jump: ADDWF PCL takes PCL's 8 bits from the sum and the upper
; bits of the new address from PCLATH, so PCLATH gets the 256-word block of
; the table first (high(table) = 0x18: page 3). The table must not cross
; into the next block.
        org     0x1800
pattern andlw   3               ; no jump past the table
        movwf   index           ; keep it while W carries PCLATH
        movlw   high(table)     ; the table is further down
        movwf   PCLATH
        movf    index, W
        addwf   PCL, F          ; jump to table + W
table   retlw   0x81, 0x42, 0x24, 0x18

        end
