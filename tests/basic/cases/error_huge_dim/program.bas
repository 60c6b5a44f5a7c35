10 DIM A(32767, 32767)
20 PRINT "not reached"
