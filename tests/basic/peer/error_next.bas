10 PRINT "before"
20 NEXT
