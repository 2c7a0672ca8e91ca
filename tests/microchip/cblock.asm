; CBLOCK with and without an address, several names a line, name:n.
        LIST    P=16F628A
        #include <p16f628a.inc>

        CBLOCK  0x20
        first
        second, third
        wide:2
        buffer:.10
        after_buffer
        ENDC
        CBLOCK                  ; goes on after after_buffer
        more
        pair:2, last
        ENDC
        cblock  H'70'
        shared1, shared2
        endc
        CBLOCK  0
        FLAG_A, FLAG_B:3, FLAG_C
        ENDC

        ORG     0
        movlw   first
        movlw   second
        movlw   third
        movlw   wide
        movlw   wide + 1
        movlw   buffer
        movlw   after_buffer
        movlw   more
        movlw   pair
        movlw   last
        movlw   shared1
        movlw   shared2
        movlw   FLAG_A
        movlw   FLAG_B
        movlw   FLAG_C
        clrf    buffer + 2
        incf    wide + 1, f
        bsf     first, FLAG_C
        END
