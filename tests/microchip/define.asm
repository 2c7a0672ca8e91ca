; #define text substitution, nested, read when used, and #undefine.
        LIST    P=16F628A
        #include <p16f628a.inc>

#define LED     PORTB,0
#define BUTTON  PORTA, 4
#define DELAY   .200
#define TWICE   DELAY * 2 / 4
#define DEST    f
#define ENABLED
#define VAL     (3 + 4)         ; a value in brackets, not a parameter list
#define LATE    EARLY           ; read when used: EARLY is defined below
#define EARLY   .5
#define NAME    there
        #define INDENTED 55

        ORG     0
        bsf     LED
        bcf     LED
        btfss   BUTTON
        goto    $ - 1
        movlw   DELAY
        movlw   TWICE
        incf    PORTB, DEST
        movlw   INDENTED
        movlw   VAL
        movlw   LATE
        DT      "NAME"          ; not replaced inside a string
NAME    goto    there           ; the label is "there"
#ifdef ENABLED
        movlw   1
#endif
#undefine DELAY
#ifdef DELAY
        movlw   0EE
#else
        movlw   2
#endif
#define DELAY   .17
        movlw   DELAY
        END
