// The braille table and the spoken names of the keys.
#pragma once
#include <array>
#include <string>

// One slot of the key-name table: a character and what is spoken for it.
struct echokeytype {
  unsigned char code = 0;
  std::string name;
};

// Filled from slot 0 upwards by loadkeynames; unfilled slots hold code 0 and "".
extern std::array<echokeytype, 256> keynames;

extern std::string brailletablefile;  // czech.zbt
extern std::string keynamefile;       // czech.zky, english.zky or slovak.zky
extern std::string currentprefix;     // the braille prefix in force

void loadbrailletable();
void loadkeynames();
