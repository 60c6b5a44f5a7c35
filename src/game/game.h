// The built-in BASIC program, the card game "Rada 21".
#pragma once
#include <functional>
#include <string>
#include <vector>

struct gametracestate {
  // Told the deck, positions 1 to 32 (card names in Windows-1250), each time
  // the shuffle has filled it. The deck lives inside the running program;
  // this lets a test see what a shuffle dealt.
  std::function<void(const std::vector<std::string>&)> shuffled;
  void reset() { *this = {}; }
};
extern gametracestate gametrace;

// Runs the game once, to one of its farewells.
void rungame();

// The evaluation of a deal: the first of the ten outcome rows whose test
// holds, 1 to 10 (0 if none would, which the game's hands never give).
// 1, 3, 6, 7: the computer wins the bet; 2, 4, 5, 8: the player does;
// 9, 10: both lose it. A distance is how far a total stands from 21.
int dealoutcome(double computerdistance, double playerdistance, double computerpoints, double playerpoints,
                double computercards, double playercards);
