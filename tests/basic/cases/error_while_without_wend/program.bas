10 PRINT "runs never"
20 WHILE 1
30 PRINT "x"
