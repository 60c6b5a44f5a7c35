#include "bench.h"

void benchsound(benchtable&) {}
