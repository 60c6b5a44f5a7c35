10 INPUT "Your name"; N$
20 PRINT "Hello, "; N$
30 FOR I = 3 TO 1 STEP -1 : PRINT I : NEXT I
40 PRINT "Press a key"
50 K$ = INKEY$ : IF K$ = "" THEN 50
60 SOUND 440, 200
70 PRINT "You pressed "; K$
