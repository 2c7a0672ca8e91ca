; #define with parameters.
        LIST    P=16F628A
        #include <p16f628a.inc>

#define SQUARE(x)       ((x) * (x))
#define SUM(a, b)       ((a) + (b))
#define SETBIT(reg, n)  bsf reg, n
#define BIT(n)          (1 << (n))

        ORG     0
        movlw   SQUARE(3)
        movlw   SQUARE(1 + 2)
        movlw   SUM(4, SQUARE(2))
        movlw   BIT(RB3) | BIT(RB0)
        SETBIT  PORTB, 7
        SETBIT  STATUS, C
        goto    $
        END
