; On a part with one page of program memory, PAGESEL, PAGESELW, LCALL and
; LGOTO need no page bits: PAGESEL and PAGESELW place nothing, LCALL and
; LGOTO only the CALL and the GOTO. (BANKISEL still sets IRP here.)
        LIST    P=16F628A
        #include <p16f628a.inc>
        ERRORLEVEL -312         ; "Page or Bank selection not needed"

        ORG     0
        PAGESEL sub
        call    sub
        PAGESELW sub
        call    sub
        lcall   sub
        lgoto   done
sub     BANKISEL PORTB
        return
done    goto    done
        END
