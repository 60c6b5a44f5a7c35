10 A$ = "Hello, " + "world"
20 PRINT A$; LEN(A$)
30 PRINT LEFT$(A$, 5); "|"; RIGHT$(A$, 5); "|"; MID$(A$, 8, 3); "|"; MID$(A$, 8); "|"; MID$(A$, 40); "|"
40 PRINT CHR$(65); ASC("B"); STR$(42); "|"; STR$(-1.5); "|"; VAL(" 12.5abc"); VAL("x")
50 PRINT INSTR(A$, "o"); INSTR(6, A$, "o"); INSTR(A$, "z")
60 PRINT "abc" < "abd"; "b" > "abc"; "a" = "A"
70 PRINT SPACE$(3); "x"; STRING$(3, "*"); STRING$(2, 66)
80 PRINT "Žluťoučký kůň"; LEN("ž")
90 PRINT "A"; TAB(10); "B"; SPC(3); "C"
100 PRINT "x", "y"
