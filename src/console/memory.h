// The notetaker's 64 KB memory image read by PEEK, kept in ram.dat, and the
// random numbers of RND.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "console/consolestate.h"

// Where reseeding takes its seed from. The notetaker read a free-running
// clock; a test sets its own source to fix the deck.
struct rndstate {
  std::function<std::uint32_t()> clock;  // empty: the monotonic clock
  void reset() { *this = {}; }
};
extern rndstate rndsource;

double rnd(double x);
void randomize();
std::uint8_t peek(double x);

// Start-up: the memory image is all zero bytes before ram.dat is read.
void clearramimage();
// Loads ram.dat (ramdatfile(), the working folder in the portable layout): a missing file leaves the image as
// it is, a short one fills the start, a long one its first 65536 bytes; an
// unreadable one throws.
void loadramimage();
// Replaces ram.dat atomically with the 65536 bytes; throws on failure, also
// for a ram.dat its user may not write, which is then kept as it was.
void saveramimage();
