10 INPUT "Your name"; N$
20 INPUT "Two numbers", A, B
30 PRINT N$; " has "; A + B
40 INPUT X
50 PRINT X * 2
60 INPUT "Again"; Y, Z$
70 PRINT Y; "|"; Z$; "|"
