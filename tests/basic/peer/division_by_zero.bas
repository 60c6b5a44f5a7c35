10 PRINT "before"
20 PRINT 1 / 0
30 PRINT "after"
