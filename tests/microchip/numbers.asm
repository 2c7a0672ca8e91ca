; Number forms: default radix hexadecimal, then each explicit form.
        LIST    P=16F84A
        #include <p16f84a.inc>

        ORG     0
        retlw   10              ; hexadecimal by default: 0x10
        retlw   D'10'
        retlw   d'99'
        retlw   .10
        retlw   .255
        retlw   H'1F'
        retlw   h'c0'
        retlw   0x1F
        retlw   0XaB
        retlw   1Fh
        retlw   0FFH
        retlw   B'0101'
        retlw   b'11110000'
        retlw   O'17'
        retlw   o'377'
        retlw   A'c'
        retlw   a'Z'
        retlw   'c'
        retlw   ' '
        retlw   1F              ; a leading digit keeps it a number
        retlw   0A0
        dw      3FFF
        dw      .16383
        dw      H'2000' - 1
        END
