10 DIM A(5), B$(2, 3), M(3, 3)
20 FOR I = 0 TO 5 : A(I) = I * I : NEXT I
30 FOR I = 0 TO 3 : FOR J = 0 TO 3 : M(I, J) = I * 10 + J : NEXT J, I
40 B$(2, 3) = "corner" : B$(0, 0) = "origin"
50 PRINT A(5), A(0), A(3)
60 PRINT B$(2, 3), B$(0, 0), B$(1, 1) + "|"
70 PRINT M(3, 2), M(1, 3)
80 C(10) = 7 : PRINT C(10), C(0)
90 D$(4) = "auto" : PRINT D$(4)
