10 PRINT 1 + 2 * 3, (1 + 2) * 3, 10 - 2 - 3
20 PRINT 7 \ 2, -7 \ 2, 7 MOD 3, -7 MOD 3
30 PRINT 2 ^ 10, -2 ^ 2, 2 ^ -1, 3 * -2
40 PRINT 17 / 4, -0.5, .25 + .5
50 A% = 2.4 : B% = 2.6 : C% = -2.6 : PRINT A%, B%, C%
60 PRINT INT(-2.5), FIX(-2.5), INT(2.5), CINT(3.4)
65 PRINT ABS(-7), SGN(-3), SGN(0)
70 PRINT SQR(144), &H1F, &O17
80 X = 3 : X = X * X + 1 : PRINT X
