#include "braille/keynames.h"

std::array<echokeytype, 256> keynames;
std::string brailletablefile;
std::string keynamefile;
std::string currentprefix;
