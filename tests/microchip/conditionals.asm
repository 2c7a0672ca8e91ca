; IF/ELSE/ENDIF, IFDEF/IFNDEF and their # forms, nesting, WHILE/ENDW.
        LIST    P=16F877A
        #include <p16f877a.inc>

MODE    EQU     2
#define FEATURE

        ORG     0
        IF MODE == 1
        movlw   1
        ELSE
        movlw   2
        ENDIF
        if MODE > 1 && MODE < 5
        movlw   3
          IF MODE & 1
        movlw   0EE
          else
        movlw   4
          endif
        endif
        IF 0
        bogus   undefined_name, 1 ; never assembled
        ENDIF
        IFDEF FEATURE
        movlw   5
        ENDIF
        IFNDEF FEATURE
        movlw   0EE
        ELSE
        movlw   6
        ENDIF
        ifdef   __16F877A       ; the processor's own symbol
        movlw   7
        endif
        IFDEF   __16F84A
        movlw   0EE
        ENDIF
        IFNDEF  missing
        movlw   8
        ENDIF
#ifdef FEATURE
        movlw   9
#else
        movlw   0EE
#endif
#ifndef FEATURE
        movlw   0EE
#endif
#if MODE == 2
        movlw   0A
#endif
; WHILE repeats its body while the condition holds
i       SET     0
        WHILE i < 5
        retlw   i * 3
i       SET     i + 1
        ENDW
j       SET     3
        while j
        addlw   j
j       set     j - 1
        endw
        WHILE 0
        movlw   0EE
        ENDW
        END
