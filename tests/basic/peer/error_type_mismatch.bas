10 PRINT "before"
20 A$ = 5
