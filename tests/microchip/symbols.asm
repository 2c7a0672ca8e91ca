; Labels with and without a colon; EQU, SET, CONSTANT, VARIABLE.
        LIST    P=12F675
        #include <p12f675.inc>

LIMIT   EQU     .40
MASK    equ     LIMIT & 0F8
count   SET     1
count   SET     count + 2       ; a SET symbol may change
        CONSTANT SIZE = .12, GAP = 3
        VARIABLE step = 4, total
total   SET     SIZE * 2
        variable total = total + GAP
Width   EQU     .5
width   EQU     .7              ; symbols are case-sensitive

        ORG     0
start   movlw   LIMIT
        movwf   GPIO
plain                           ; a label alone on its line
        movlw   MASK
colon:  movlw   count
colon2: nop
        movlw   SIZE
        movlw   total
step    SET     step * 2
        movlw   step
        movlw   Width
        movlw   width
        goto    start
        goto    plain
        goto    colon
        goto    colon2
        goto    after
after:
        goto    after
        END
