; __MAXRAM and __BADRAM for a part described without its header.
        LIST    P=16F628A
        __MAXRAM H'1FF'
        __BADRAM H'07'-H'09', H'0D', H'13'-H'14', H'1B'-H'1E'
        __BADRAM H'87'-H'89', H'8D', H'8F'-H'91', H'93'-H'97', H'9E'
        __BADRAM H'105', H'107'-H'109', H'10C'-H'11F', H'150'-H'16F'
        __BADRAM H'185', H'187'-H'189', H'18C'-H'1EF'

W       EQU     0
F       EQU     1
PORTB   EQU     H'06'
STATUS  EQU     H'03'
RP0     EQU     5
TRISB   EQU     H'86'
counter EQU     H'20'

        ORG     0
        bsf     STATUS, RP0
        clrf    TRISB & H'7F'
        bcf     STATUS, RP0
        clrf    counter
loop    incf    counter, F
        movf    counter, W
        movwf   PORTB
        goto    loop
        END
