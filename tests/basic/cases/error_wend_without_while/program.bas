10 PRINT "runs never"
20 WEND
