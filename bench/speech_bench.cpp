#include "bench.h"

void benchspeech(benchtable&) {}
