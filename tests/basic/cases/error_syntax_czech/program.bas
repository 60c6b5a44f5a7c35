10 PRINT "runs never"
120 PRINT (1
