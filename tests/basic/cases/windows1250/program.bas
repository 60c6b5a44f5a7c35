10 PRINT "èeský text"
20 PRINT LEN("è")
