10 PRINT "runs never"
120 X = = 2
