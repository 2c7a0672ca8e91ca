; The assignment forms of SET: = and the compound operators, ++ and --.
        LIST    P=16F84A
        #include <p16f84a.inc>

v       =       .10
        ORG     0
        retlw   v
v       +=      5
        retlw   v
v       -=      3
        retlw   v
v       *=      4
        retlw   v
v       /=      3
        retlw   v
v       %=      5
        retlw   v
v       <<=     3
        retlw   v
v       >>=     1
        retlw   v
v       |=      H'81'
        retlw   v
v       &=      H'F0'
        retlw   v
v       ^=      H'FF'
        retlw   v
v++
        retlw   v
v--
v--
        retlw   v
; a counted loop in the vendor's style
i = 0
        WHILE i < 4
        retlw   i
i++
        ENDW
        END
