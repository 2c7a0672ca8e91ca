; What places the code, from values known where they stand: ORG from $
; and earlier labels, CBLOCK from an expression, IF on labels and on a
; #define, IFDEF of a label; FILL and RES counts from $.
        LIST    P=16F877A
        #include <p16f877a.inc>

RAM     EQU     0x20
#define COUNT   3

        CBLOCK  RAM + 4
        a, b
        ENDC
        CBLOCK  b + 2
        c
        ENDC

        ORG     0
start   movlw   a
        movlw   b
        movlw   c
        ORG     $ + 2
mid     movlw   1
        ORG     (mid + 0x10) & 0xFFF0
aligned retlw   2
        IF aligned == 0x10
        retlw   3
        ELSE
        retlw   0EE
        ENDIF
        IF COUNT > 2
        retlw   COUNT
        ENDIF
        IFDEF   start
        retlw   4
        ENDIF
        IFNDEF  nowhere
        retlw   5
        ENDIF
        FILL    3FFF, 0x30 - $  ; up to 0x30
        RES     2
        retlw   8
        ORG     0x100 - 2
later   retlw   6
        retlw   7
        retlw   high $
        END
