10 READ A, B$, C
20 PRINT A; "|"; B$; "|"; C
30 READ D$, E : PRINT D$; "|"; E
40 RESTORE 110
50 READ F$ : PRINT F$
60 RESTORE : READ G : PRINT G
70 READ G$, H$, I$, J$, K
100 DATA 1, "two, quoted", 3
110 DATA  plain text , -5E1
