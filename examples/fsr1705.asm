; fsr1705.asm - the two 16-bit pointers of a PIC16F1705 at work: FSR0 reads
; a table of eight numbers from program memory, FSR1 writes them into RAM
; and reads them back, last to first, each shown on port C. Then port C
; shows twice their sum and the sixth number again, and the round begins
; once more: 6, 2, 9, 5, 1, 4, 1, 3, 62, 9, 6, 2, ... There is no delay:
; watch port C in a simulator.
;
; FSR0 and FSR1 hold 16-bit addresses. From 0x2000 up they reach the RAM of
; every bank as one run of bytes (linear memory), from 0x8000 up the low
; bytes of the program words: no bank selection is needed for either.
; MOVIW reads through a pointer into W and MOVWI writes W, moving the
; pointer before (++FSR1, --FSR1) or after (FSR0++) the access, or at an
; offset that leaves it as it is (5[FSR1]); ADDFSR adds -32 to 31.
;
; The routine that writes port C sits in page 1 of the program memory
; (0x0800): PAGESEL, one MOVLP instruction, selects its page before the
; CALL and the page of the caller after it.
;
;   tarvek examples/fsr1705.asm  -> examples/fsr1705.hex

        device  pic16f1705
        include "p16f1705.inc"  ; LATC, TRISC, ANSELC, FSR0H, FSR1L, ...

; Internal oscillator, no watchdog, no low-voltage programming.
        config  FOSC=INTOSC, WDTE=OFF, LVP=OFF

LINEAR  equ     0x2000          ; linear memory: 0x20 to 0x6F of bank 0 first
COUNT   equ     8               ; numbers in the table

        org     GPR_SHARED_START, reg   ; common RAM: the same in every bank
sum     ds      1
index   ds      1

        org     0
        goto    start
        org     4
        retfie                  ; the interrupt vector: no interrupts are on

table   retlw   3, 1, 4, 1, 5, 9, 2, 6

start   banksel ANSELC          ; bank 3
        clrf    ANSELC          ; port C digital
        banksel TRISC           ; bank 1
        clrf    TRISC           ; port C: all outputs
        movlw   0x80 | high(table)      ; program memory is at 0x8000 for the pointers
        movwf   FSR0H           ; FSR0: the table
        movlw   low(table)
        movwf   FSR0L
        movlw   high(LINEAR)
        movwf   FSR1H           ; FSR1: the start of linear memory
        movlw   low(LINEAR)
        movwf   FSR1L
        movlw   COUNT
        movwf   index
copy    moviw   FSR0++          ; W: the low byte of a table word
        movwi   FSR1++
        decfsz  index, F
        bra     copy

again   clrf    sum             ; FSR1 points past the last number
        movlw   COUNT
        movwf   index
next    moviw   --FSR1          ; the numbers from the last to the first
        addwf   sum, F
        pagesel show
        call    show
        pagesel $
        decfsz  index, F
        bra     next
        lslf    sum, W          ; twice the sum
        pagesel show
        call    show
        moviw   5[FSR1]         ; the sixth number: FSR1 is back at the first
        call    show
        pagesel $
        addfsr  FSR1, COUNT     ; past the last number again
        bra     again

; ---- Page 1 --------------------------------------------------------------------
        org     0x800
show    movlb   2               ; LATC's bank
        movwf   LATC
        return

        end
