10 DIM A(5), B$(2, 3)
20 FOR I = 0 TO 5 : A(I) = I * I : NEXT I
30 B$(2, 3) = "corner"
40 PRINT A(5); " "; A(0); " "; B$(2, 3); B$(0, 0); "|"
50 C(10) = 7 : PRINT C(10)
60 PRINT A(6)
