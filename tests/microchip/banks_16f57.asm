; BANKSEL and PAGESEL on a 12-bit part with four pages and banks.
        LIST    P=16F57
        #include <p16f57.inc>
        errorlevel -302

        __CONFIG _RC_OSC & _WDT_ON & _CP_OFF

        CBLOCK  0x10
        a0
        ENDC
        CBLOCK  0x30
        a1
        ENDC
        CBLOCK  0x70
        a3
        ENDC

        ORG     0
        BANKSEL a1
        clrf    a1
        banksel a3
        clrf    a3
        BANKSEL a0
        clrf    a0
        PAGESEL sub1
        call    sub1
        PAGESEL far3
        goto    far3
        lcall   sub1
        lgoto   far3

        ORG     0x200
sub1    retlw   1
        ORG     0x600
far3    PAGESEL 0
        goto    0
        lgoto   sub1
        lcall   sub1
        END
