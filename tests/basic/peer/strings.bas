10 A$ = "Hello, " + "world"
20 PRINT A$, LEN(A$)
30 PRINT LEFT$(A$, 5) + "|" + RIGHT$(A$, 5) + "|" + MID$(A$, 8, 3) + "|" + MID$(A$, 8) + "|" + MID$(A$, 40) + "|"
40 PRINT CHR$(65) + CHR$(97), ASC("B"), ASC("bc")
50 PRINT STR$(42) + "|" + STR$(-7) + "|", VAL("12abc"), VAL(" -3"), VAL("x")
60 PRINT INSTR(A$, "o"), INSTR(6, A$, "o"), INSTR(A$, "z"), INSTR(A$, "")
70 PRINT "[" + SPACE$(3) + "]" + STRING$(3, "*") + STRING$(2, 66)
80 B$ = "" : FOR I = 1 TO 5 : B$ = B$ + CHR$(64 + I) : NEXT : PRINT B$
90 PRINT LEFT$("abc", 0) + "|" + RIGHT$("abc", 9) + "|"
