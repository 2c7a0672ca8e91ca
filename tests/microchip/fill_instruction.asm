; FILL with an instruction in parentheses: the instruction is assembled
; for each word, so $ in it is the address of that word.
        LIST    P=16F877A
        #include <p16f877a.inc>

        ORG     0
        goto    start
        FILL    (goto start), 3
        FILL    (nop), 2
        FILL    (movlw 'x'), 1
start   clrf    PORTB
        goto    $
        FILL    (goto $), 4
        END
