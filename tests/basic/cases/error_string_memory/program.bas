10 DIM A$(30000)
20 B$ = STRING$(255, "x")
30 FOR I = 0 TO 30000 : A$(I) = B$ : NEXT
40 PRINT "not reached"
