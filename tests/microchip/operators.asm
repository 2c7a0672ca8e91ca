; The C operator table: precedence, associativity and truth values.
        LIST    P=16F628A
        #include <p16f628a.inc>

VA      EQU     .6
VB      EQU     .3
ZERO    EQU     0

        ORG     0
; unary operators
        retlw   !0
        retlw   !5
        retlw   !(!7)
        retlw   ~0 & 0FF
        retlw   low (~VA)
        retlw   -VA + .10
        retlw   -(-VA)
        retlw   -(VA - .10) * 2
; multiplicative: left to right
        retlw   VA * VB
        retlw   .100 / 7
        retlw   .100 % 7
        retlw   .100 / 5 / 2
        retlw   .100 / (5 / 2)
        retlw   2 * 3 % 4
        retlw   -7 / 2 + 5      ; division truncates toward zero
        retlw   -7 % 3 + 5
; additive binds looser than multiplicative
        retlw   1 + 2 * 3
        retlw   (1 + 2) * 3
        retlw   .20 - 5 - 3
        retlw   .20 - (5 - 3)
; shifts below additive
        retlw   1 << 2 + 1
        retlw   (1 << 2) + 1
        retlw   80 >> 1 + 2
        retlw   0FF >> 4 << 4
; comparisons give 1 or 0, below shifts
        retlw   1 < 2
        retlw   2 < 1
        retlw   2 <= 2
        retlw   3 <= 2
        retlw   3 > 2
        retlw   2 > 3
        retlw   2 >= 2
        retlw   1 >= 2
        retlw   1 << 3 > 7
        retlw   (1 < 2) + (3 > 2) + (4 >= 4)
; equality below comparisons
        retlw   VA == 6
        retlw   VA == 7
        retlw   VA != 7
        retlw   VA != 6
        retlw   1 < 2 == 1
        retlw   3 == 3 == 1
; bitwise and, xor, or (gpasm reads these three as one level, left to
; right, and the comparisons with == and != as another: only mixes that
; read the same either way are here)
        retlw   0F0 | (0F & 3C)
        retlw   (0F0 | 0F) & 3C
        retlw   0FF ^ (0F & 3C)
        retlw   1 & 3 | 4
        retlw   4 | 3 ^ 1
        retlw   0C ^ 0A | 1
        retlw   0C ^ (0A | 1)
        retlw   1 | 2 == 2
        retlw   6 & 3 != 0
; logical and, or: truth values
        retlw   5 && 3
        retlw   5 && 0
        retlw   0 && 1
        retlw   0 || 0
        retlw   0 || 9
        retlw   ZERO || VA && VB
        retlw   1 || 0 && 0
        retlw   (1 || 0) && 0
        retlw   ! VA || ! VB
        retlw   VA > VB && VB > ZERO
        retlw   2 & 1 && 1
; high, low, upper and $
        retlw   high 1234
        retlw   low 1234
        retlw   upper 123456
        retlw   high(0ABCD) + 1
        retlw   low(0ABCD) & 0F0
        retlw   low $
        retlw   low ($ + 2)
here    retlw   $ - here
        goto    $ + 1
        goto    $
        dw      1 << .13 | 3FF
        dw      (.1000 * .16) / 3
        dw      -1 & 3FFF
        END
