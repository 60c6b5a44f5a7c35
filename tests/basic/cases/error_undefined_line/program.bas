10 PRINT "runs never"
20 GOTO 999
