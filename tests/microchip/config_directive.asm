; CONFIG NAME=SETTING, several on a line and over several lines.
        LIST    P=16F877A
        #include <p16f877a.inc>

        CONFIG  FOSC = HS, WDTE = OFF
        CONFIG  PWRTE=ON
        config  BOREN = OFF, LVP = OFF, CP = OFF

        ORG     0
        clrf    PORTB
        goto    $
        END
