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

// Runs the game once, to one of its farewells, in the game's language
// (gamelanguagebase).
void rungame();

// A phrase of the game with a number in it, in the game's texts for the
// language of base (Czech for a base without them), in Windows-1250: the
// number in the form the language gives that count.
enum class gamecount {
  money,    // an amount as a sentence's object: "10 dollars"
  cards,    // the computer's cards: "2 cards"
  points,   // the computer's points: "17 points"
  mine,     // the bet won by the computer: "10 dollars are mine."
  yours,    // the bet won by the player
  forfeit,  // the bet lost by both
};
std::string gamecounted(int base, gamecount what, double n);

// The game's rules in the interface language of base (Czech for a base
// without them), in Windows-1250, as lines of at most 80 columns, at most
// 24 of them: a screen the review reads. The key for yes is the one of the
// game's language; an English or Slovak reader of a Czech game is told the
// Czech card names.
std::vector<std::string> gamerules(int base);

// The evaluation of a deal: the first of the ten outcome rows whose test
// holds, 1 to 10 (0 if none would, which the game's hands never give).
// 1, 3, 6, 7: the computer wins the bet; 2, 4, 5, 8: the player does;
// 9, 10: both lose it. A distance is how far a total stands from 21.
int dealoutcome(double computerdistance, double playerdistance, double computerpoints, double playerpoints,
                double computercards, double playercards);
