; Windows line ends (CR LF), tabs between the fields, a comment after
; a #define, = for SET, ; and quotes inside strings, escapes.
	LIST	P=PIC16F628A
	#include	<p16f628a.inc>

#define LED	PORTB,0	; the LED, not part of the text
count	=	5
count	=	count + 1

	ORG	0
	bsf	LED
	movlw	count
loop:	goto	loop		; tab before the comment
	DT	"a;b", "q\"x", 0
	DT	"\n\t", '\n', '\t'
	retlw	'\''
	retlw	';'
	END
