10 PRINT 1/4
20 PRINT -3.5; 1E20; 1/3
30 PRINT 7 \ 2; " "; 7 MOD 3; " "; -7 MOD 3
40 A% = 2.6 : B% = -2.5 : PRINT A%; " "; B%
50 PRINT 2^10, 3 = 3, 3 < 2
60 PRINT 5 AND 3; " "; 5 OR 3; " "; NOT 0; " "; 5 XOR 1
70 PRINT &H1F; " "; -2^2; " "; 2^-1; " "; 10 - 2 - 3
80 PRINT INT(-2.5); " "; FIX(-2.5); " "; ABS(-4); " "; SGN(-9); " "; SQR(16); " "; CINT(2.4)
90 PRINT 1 + 2 * 3 = 7 AND 2 < 3
