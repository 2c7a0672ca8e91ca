; The forms of include: #include and include; <name>, "name", bare name.
        processor 16f628a
        include <p16f628a.inc>
        #include "include_forms.inc"
        #include include_forms.inc     ; a second time: guarded
        INCLUDE "include_forms.inc"

        __CONFIG _HS_OSC & _WDT_OFF & _LVP_OFF

        ORG     0
        bump    PORTB
        movlw   STEP
        goto    $
        END
