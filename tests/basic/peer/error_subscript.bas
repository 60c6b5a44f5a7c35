10 DIM A(3)
20 PRINT "before"
30 A(4) = 1
