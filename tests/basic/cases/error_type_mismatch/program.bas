10 PRINT "first"
20 A = "text"
