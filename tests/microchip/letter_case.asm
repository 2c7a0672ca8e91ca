; Mnemonics and directives in any letter case; W and F from the header,
; w and f built in; symbols keep their case.
        list    p=16f84a
        #INCLUDE <p16f84a.inc>

Value   equ     H'0C'
value   EQU     H'0D'

        org     0
        MOVLW   1
        Movwf   Value
        movwf   value
        INCF    Value, F
        incf    value, f
        DECF    Value, W
        decf    value, w
        AddWf   value, 1
        SubWf   Value, 0
        BTFSC   STATUS, Z
        GOTO    Done
        Clrw
Done    SLEEP
        End
