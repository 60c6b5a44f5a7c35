// The chord keyboard: the keys F, D, S, J, K and L are the six dots of a
// braille cell and the space bar is the space chord. What a dot pattern
// types is the braille table's business (translatechord); this is only the
// step from held keys to a dot pattern, so that dots from elsewhere (a
// braille display's keys) can take the same path after it.
#pragma once
#include <cstdint>
#include <string>

// The dot pattern of a cell whose raised dots are the bits of dots (bit 0 is
// dot 1, bit 5 dot 6): the digits in ascending order ("1", "12", "123456");
// with no dot raised, " " when space is held and "" otherwise. Bits above
// dot 6 are ignored.
std::string dotpattern(std::uint8_t dots, bool space);

// The dot pattern of the dot keys and the space bar held as of the key event
// being handled. No other key matters.
std::string readchord();

// The chord being held, in the main window or the input dialog: one is typed
// at a time, so both windows share it.
struct chordstatetype {
  std::string chorddots;  // dot pattern of the chord held, "" for none
  void reset();
};
extern chordstatetype chordstate;

// holdchord takes the dot keys held now; releasechord gives what the held
// chord types under the prefix in force and lets go of it; forgetchord lets
// go without typing.
void holdchord();
std::string releasechord();
void forgetchord();
