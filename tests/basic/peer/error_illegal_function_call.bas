10 PRINT "before"
20 PRINT MID$("abc", 0)
