; MACRO with named parameters, LOCAL labels of each expansion, EXITM,
; macros calling macros, a label before a call, a quoted argument.
        LIST    P=16F84A
        #include <p16f84a.inc>

        CBLOCK  0x0C
        d1, d2, tmp
        ENDC

load    MACRO   reg, value
        movlw   value
        movwf   reg
        ENDM

delay   macro   reg, count
        local   loop
        load    reg, count
loop    decfsz  reg, f
        goto    loop
        endm

pick    MACRO   n
        IF n == 0
        retlw   0A0
        EXITM
        ENDIF
        retlw   n
        ENDM

skipif  MACRO   reg, bit
        LOCAL   over, done
        btfsc   reg, bit
        goto    over
        incf    reg, f
        goto    done
over    decf    reg, f
done
        ENDM

nothing MACRO
        nop
        ENDM

twice   MACRO   what, arg
        what    arg
        what    arg + 1
        ENDM

text    MACRO   string
        DT      string, 0
        ENDM

        ORG     0
main    load    d1, .10
        delay   d1, 3
        delay   d2, .250
        pick    0
        pick    5
        skipif  tmp, 2
        skipif  tmp, 7
        nothing
        twice   pick, 7
        text    "a, b; c"       ; one argument: the comma is quoted
        text    'x'
entry:  nothing
        goto    entry
        goto    main
        END
