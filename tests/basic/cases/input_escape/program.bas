10 INPUT "Number"; A
20 PRINT "not reached"
