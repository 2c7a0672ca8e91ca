; LIST R= and RADIX change how bare numbers read; explicit forms do not.
        LIST    P=16F84A, R=DEC
        #include <p16f84a.inc>

        ORG     0
        retlw   10              ; decimal now
        retlw   255
        retlw   0x10
        retlw   H'10'
        retlw   10h
        retlw   .10
        RADIX   HEX
        retlw   10
        retlw   7F
        retlw   D'10'
        radix   oct
        retlw   10
        retlw   377
        retlw   O'10'
        radix   dec
        retlw   99
        LIST    R=HEX
        retlw   99
        list    r=oct
        retlw   17
        LIST    R=DEC
        movlw   B'1010' + 10
        END
