; Labels defined further down, anywhere inside operand expressions.
        LIST    P=16F628A
        #include <p16f628a.inc>

        ORG     0
start   goto    table + 1
        movlw   low(msg)
        movlw   high(msg)
        movlw   high(finish) - high(start)
        movlw   low (msg_end - msg)
        movlw   (finish >> 8) & 0FF
        movlw   LENGTH
        call    table
        goto    finish - 1
        movlw   low $ + low table
        addlw   low(msg + 2) == low(msg) + 2
        DW      finish
        DW      finish - start

        ORG     0x120
table   addwf   PCL, f
        retlw   1
        retlw   2
msg     DT      "forward"
msg_end
LENGTH  EQU     msg_end - msg

        ORG     0x3F0
        nop
finish  goto    start
        END
