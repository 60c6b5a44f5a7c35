10 PRINT "before"
20 PRINT "a" +
