10 A = 5
20 IF A > 3 THEN PRINT "big" ELSE PRINT "small"
30 IF A < 3 THEN PRINT "big" ELSE PRINT "small"
40 IF A = 5 THEN 60
50 PRINT "skipped"
60 IF A = 5 GOTO 80
70 PRINT "skipped too"
80 IF A THEN PRINT "one"; : PRINT " two"
90 IF 0 THEN PRINT "no" : PRINT "no either"
100 IF A > 1 THEN IF A > 10 THEN PRINT "huge" ELSE PRINT "medium" ELSE PRINT "tiny"
110 IF A = 4 THEN 50 ELSE 120
120 IF A$ = "" AND NOT A = 4 THEN PRINT "end"
