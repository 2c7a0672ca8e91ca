; Macros with WHILE inside, LOCAL counters, EXITM from a loop, a macro
; that defines labels through LOCAL and one defined under IF.
        LIST    P=16F628A
        #include <p16f628a.inc>

#define LED     PORTB, 3

; n copies of the instruction nop
nops    MACRO   n
        LOCAL   i
i       SET     0
        WHILE i < n
        nop
i       SET     i + 1
        ENDW
        ENDM

; a table of squares up to the first above limit
squares MACRO   limit
        LOCAL   k
k       SET     1
        WHILE 1
        IF k * k > limit
        EXITM
        ENDIF
        retlw   k * k
k       SET     k + 1
        ENDW
        ENDM

; toggle a pin, through labels of its own (a #define of "register, bit"
; gives both arguments)
toggle  MACRO   reg, bit
        LOCAL   on, done
        btfsc   reg, bit
        goto    on
        bsf     reg, bit
        goto    done
on      bcf     reg, bit
done
        ENDM

        IF 1
wait    MACRO   reg
        LOCAL   again
again   decfsz  reg, f
        goto    again
        ENDM
        ENDIF

        CBLOCK  0x20
        cnt
        ENDC

        ORG     0
start   nops    3
        toggle  LED
        toggle  PORTA, 1
        wait    cnt
here    nops    1
        goto    here
table   squares .50
        squares 1
        nops    0
        END
