10 PRINT 3 = 3, 3 <> 3, 2 < 3, 2 > 3
15 PRINT 2 <= 2, 3 >= 4
20 PRINT 5 AND 3, 5 OR 3, 5 XOR 3, NOT 5, NOT -1
30 PRINT 5 EQV 3, 5 IMP 3, -1 AND 0 OR -1
40 PRINT 1 + 2 = 3 AND 2 < 3, NOT 1 = 2
50 A$ = "abc" : PRINT A$ = "abc", A$ < "abd", "B" > "A", "a" > "B", "" < "a"
