; Directives that shape the listing and the messages, not the code.
        TITLE   "Listing directives"
        SUBTITLE "they place no code"
        LIST    P=16F84A, R=DEC, C=132, N=60, ST=ON, MM=ON, X=ON
        ERRORLEVEL 1
        errorlevel 0, -302
        #include <p16f84a.inc>

show    MACRO   v
        movlw   v
        ENDM

        ORG     0
        MESSG   "a message from the source"
        NOLIST
        movlw   1
        LIST
        movlw   2
        NOEXPAND
        show    3
        EXPAND
        show    4
        SPACE   2
        space
        PAGE
        page
        bsf     STATUS, RP0
        clrf    TRISB           ; bank 1: message 302 is off
        bcf     STATUS, RP0
        IF 0
        ERROR   "never raised"
        ENDIF
        movlw   10              ; decimal (R=DEC)
        END
