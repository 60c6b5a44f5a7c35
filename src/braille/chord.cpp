/*
 * Collects the held keys into a dot pattern, keeps it in chordstate, and has the braille table
 * turn it into text on release.
 */
#include "braille/chord.h"

#include "braille/brailletable.h"
#include "modulestate/modulestate.h"
#include "ui/keyboard.h"

chordstatetype chordstate;

void chordstatetype::reset() { *this = chordstatetype(); }

namespace {
const bool registered = registerreset([] { chordstate.reset(); });
}  // namespace

std::string dotpattern(std::uint8_t dots, bool space) {
  char pattern[6];
  std::size_t length = 0;
  for (int dot = 1; dot <= 6; ++dot)
    if (dots & (1u << (dot - 1))) pattern[length++] = char('0' + dot);
  if (length == 0) return space ? " " : "";
  return std::string(pattern, length);
}

std::string readchord() {
  // Index i is bit i: F and S held give 1 + 4 = 5, hence the pattern "13".
  static constexpr char dotkeys[6] = {'F', 'D', 'S', 'J', 'K', 'L'};
  std::uint8_t dots = 0;
  for (int i = 0; i < 6; ++i)
    if (keyheld(dotkeys[i])) dots |= std::uint8_t(1u << i);
  return dotpattern(dots, keyheld(vk::space));
}

void holdchord() { chordstate.chorddots = readchord(); }

std::string releasechord() {
  std::string typed = typechord(chordstate.chorddots);
  // Cleared once typed, so a second release passes "", which types nothing and keeps the prefix.
  chordstate.chorddots.clear();
  return typed;
}

void forgetchord() { chordstate.chorddots.clear(); }
