#include "braille/keynames.h"

std::string brailletablefile;
std::string keynamefile;
std::string currentprefix;

// The braille table and key names arrive with the chord keyboard; until then
// the table stays empty and typed keys are not spoken.
void loadbrailletable() {}
void loadkeynames() {}
