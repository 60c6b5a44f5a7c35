10 DIM A(3)
20 PRINT "before"
30 DIM A(4)
