; DT, DW, DA, DATA, DB, FILL and RES on a 14-bit part.
        LIST    P=16F877A
        #include <p16f877a.inc>

        ORG     0
        goto    start
        ORG     4
table   addwf   PCL, f
        DT      "Hi", 0
        dt      1, 2, .3, 'x'
        DT      "ab", "c", 7
        DW      1234, .100, 'A', "5"
        dw      "12:3"          ; two characters a word, the first high
        DATA    3FFF, 0
        data    "?!"
        DA      "Text"
        da      "odd"
        DA      1234
        DB      1, 2, 3
        db      "0# "           ; two bytes a word, the first high
        DB      '?', 0
        FILL    0, 3
        fill    3FFF, 5
        RES     4               ; in absolute code: four erased words
        ORG     H'80'
start   movlw   0
        call    table
        goto    $
        END
