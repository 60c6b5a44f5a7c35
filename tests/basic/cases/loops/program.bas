10 FOR I = 1 TO 3 : PRINT I; " "; : NEXT : PRINT
20 FOR I = 10 TO 1 STEP -4 : PRINT I; " "; : NEXT I : PRINT
30 FOR I = 5 TO 1 : PRINT "never" : NEXT I
40 PRINT "after "; I
50 FOR I = 1 TO 2 : FOR J = 1 TO 2 : PRINT I * 10 + J; " "; : NEXT J, I : PRINT
60 N = 0 : WHILE N < 3 : N = N + 1 : PRINT N; " "; : WEND : PRINT
70 WHILE 0 : PRINT "never" : WEND
80 FOR X = 0 TO 1 STEP 0.25 : PRINT X; " "; : NEXT : PRINT
90 FOR I = 1 TO 3
100 IF I = 2 THEN 120
110 PRINT "loop "; I
120 NEXT
