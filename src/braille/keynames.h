// The braille table and the spoken names of the keys.
#pragma once
#include <string>

#include "speech/speechfront.h"  // keynames, which loadkeynames fills

extern std::string brailletablefile;  // czech.zbt
extern std::string keynamefile;       // czech.zky, english.zky or slovak.zky
extern std::string currentprefix;     // the braille prefix in force

void loadbrailletable();
void loadkeynames();
