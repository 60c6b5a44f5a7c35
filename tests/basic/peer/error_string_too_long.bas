10 A$ = "x"
20 A$ = A$ + A$
30 PRINT LEN(A$)
40 GOTO 20
