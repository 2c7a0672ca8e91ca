; DT, DW, DATA, FILL and RES on a 12-bit part; a table read by RETLW.
        LIST    P=16F57
        #include <p16f57.inc>

        __CONFIG _XT_OSC & _WDT_OFF & _CP_OFF

        ORG     0
        goto    start
table   addwf   PCL, f
        DT      "12bit", 0
        dt      1, 0FF
        DW      0FFF, 123
        DATA    .10
        FILL    0, 2
        RES     3
start   movlw   2
        call    table
        goto    $
        END
