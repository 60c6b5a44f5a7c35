10 PRINT "Press a key"
20 K$ = INKEY$ : IF K$ = "" THEN 20
30 PRINT "You pressed "; K$
40 K$ = INKEY$ : IF K$ = "" THEN 40
50 PRINT "And "; K$
60 K$ = INKEY$ : IF K$ = "" THEN 60
70 PRINT "not reached"
