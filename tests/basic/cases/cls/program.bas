10 PRINT "gone"
20 CLS
30 PRINT "top"
