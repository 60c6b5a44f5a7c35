#include "game/game.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "console/input.h"
#include "console/memory.h"
#include "console/screen.h"
#include "sound/sound.h"
#include "console/stack.h"
#include "formats/cp1250.h"
#include "modulestate/modulestate.h"

gametracestate gametrace;

namespace {

const bool registered = registerreset([] { gametrace.reset(); });

std::string cp(const char* utf8) { return utf8tocp1250(utf8); }

struct card {
  std::string name;
  double value;
};

enum class winner { computer, player, state };

struct outcomerow {
  std::string first;   // printed with mode 1, or the start of row 5's one sentence
  std::string second;  // follows the bet
  winner takes;
  bool onesentence;
};

// The game's own Czech texts, converted once to the screen's code page.
struct gametexts {
  std::string greeting = cp(
      "Karetní hra Rada 21;;; Pokud si přeješ návod k této hře, nahraj do textového procesoru soubor s "
      "názvem DEVI21.DOC. Přeji příjemnou zábavu.");
  std::string youhave = cp("Ty máš ");
  std::string dollarsihave = cp(" dolarů, já mám ");
  std::string dollars = cp(" dolarů");
  std::string dollarsstop = cp(" dolarů.");
  std::string howmuch = cp("O kolik dolarů budeme hrát?");
  std::string zerobet = cp("Proč bys chtěl vsadit 0 dolarů? O co bychom hráli?");
  std::string playercannot = cp("Tolik nemůžeš vsadit z jednoho důvodu. Máš jen ");
  std::string computercannot = cp("Nemohu s tebou hrát o takovou sumu, protože mám jen ");
  std::string negativebet = cp("Co to píšeš za blbosti. Můžeš psát pouze kladná čísla.");
  std::string weplayfor = cp("Dobrá, hrajeme tedy o ");
  std::string shuffling = cp("Teď chvíli počkej, míchám karty.");
  std::string westart = cp("Začínáme.");
  std::string itake = cp("Beru karty");
  std::string youplay = cp("Hraješ.");
  std::string igiveyou = cp("Dávám ti kartu.");
  std::string anothercard = cp("Chceš ještě kartu?");
  std::string bust = cp("Přehnal jsi to.");
  std::string onecard = cp("jednu kartu");
  std::string cards = cp(" karty");
  std::string cardsmany = cp(" karet");
  std::string ihad = cp("Měl jsem ");
  std::string and_ = cp(" a ");
  std::string points = cp(" bodů.");
  std::string evaluation = cp("Vyhodnocení:");
  std::string goon = cp("Chceš pokračovat?");
  std::string coward = cp("Ty jsi ale zbabělec. Měl jsi ");
  std::string dollarsandi = cp(" dolarů a já ");
  std::array<card, 8> deckcards = {{{"7", 7},
                                    {"8", 8},
                                    {"9", 9},
                                    {"10", 10},
                                    {"kluk", 3},
                                    {cp("dáma"), 2},
                                    {cp("král"), 1},
                                    {"eso", 11}}};
  std::string mine = cp(" dolarů je mých.");
  std::string yours = cp(" dolarů je tvých.");
  std::string forfeit = cp(" dolarů se zabavuje ve prospěch státu.");
  std::array<outcomerow, 10> outcomes = {{
      {cp("Byl jsem blíže k číslu 21. Jsem vítěz. "), mine, winner::computer, false},
      {cp("Byl jsi blíže k číslu 21, a proto jsi vítěz. "), yours, winner::player, false},
      {cp("Byli jsme oba stejně vzdáleni od čísla 21, ale já jsem měl méně karet, a proto jsem vítěz. "), mine,
       winner::computer, false},
      {cp("Oba jsme byli stejně vzdáleni od čísla 21, ale ty jsi měl méně karet, a proto "), yours,
       winner::player, false},
      {cp("Oba máme očko, ale ty máš méně karet, a tak jsi vítěz. "), yours, winner::player, true},
      {cp("Oba máme očko 21, ale já mám méně karet, a tak jsem vítěz. "), mine, winner::computer, false},
      {cp("Mám přesný počet bodů 21, takže jsem vítěz. "), mine, winner::computer, false},
      {cp("Měl jsi očko 21, a tak jsi vítěz. "), yours, winner::player, false},
      {cp("Oba jsme byli stejně vzdáleni od čísla 21 a oba jsme měli stejně karet. Obnos "), forfeit,
       winner::state, false},
      {cp("Oba jsme měli očko 21 a oba jsme měli stejně karet. Obnos "), forfeit, winner::state, false},
  }};
  // Farewells 1 to 7 of continuation(); the fourth is followed by the money.
  std::array<std::string, 7> farewells = {
      cp("Můžeš mi říci, s čím bys chtěl pokračovat, když nemáš ani vindru? V této hře jsi prostě poražen. "
         "Chichichichichi."),
      cp("A nevíš tak náhodou, s čím mám hrát, když jsi mě o všechno obral? V této hře jsi zvítězil na plné "
         "čáře."),
      cp("Musím tě bohužel sklamat. Ani jeden z nás už nemá, s čím by si mohl zahrát. Tato hra se končí bez "
         "vítězů a poražených."),
      coward,
      cp("Máš pravdu. Vždyť bych bez toho neměl s čím hrát. Jsem poražen."),
      cp("Teď jsi se rozhodl správně. Nemáš totiž ani dolar a s takovýma já nehraju."),
      cp("Máš pravdu. Oba nemáme ani jediný dolar a s prázdnou kapsou se špatně hraje."),
  };
};

const gametexts& texts() {
  static const gametexts t;
  return t;
}

// The program's variables, all of a run's state. Every number is a real,
// as BASIC's are.
struct gamestate {
  double playermoney = 0;
  double computermoney = 0;
  double bet = 0;
  std::array<std::string, 101> deck;  // positions 0 to 100; a deal fills 1 to 32
  std::array<double, 33> cardtaken{};  // by card number 1 to 32
  double deckpos = 0;
  double cardvalue = 0;
  double computerpoints = 0;
  double computercards = 0;
  double playerpoints = 0;
  double playercards = 0;
  std::string moreanswer;
  double cardnumber = 0;
  double clicknumber = 0;
  double sweepfrequency = 0;
  std::string computercardstext;
  double computerdistance = 0;
  double playerdistance = 0;
  std::string continueanswer;
};

// The return points of GOSUB, by the labels the program pushes.
constexpr std::int32_t afterbet = 5;
constexpr std::int32_t aftershuffle = 11;
constexpr std::int32_t aftercomputercard = 100030;
constexpr std::int32_t afterplayercard = 100065;
constexpr std::int32_t aftercardcount = 107;

// What the answer to "Chceš pokračovat?" leads to: 0 the next deal, else
// the farewell that ends the game. After "a": 1 the player has nothing left,
// 2 the computer has nothing, 3 neither has. After any other answer: 4 both
// have money, 5 the computer has nothing, 6 the player has nothing, 7 neither.
int continuation(const std::string& answer, double playermoney, double computermoney) {
  if (answer == "a") {
    if (playermoney == 0 && computermoney > 0) return 1;
    if (computermoney == 0 && playermoney > 0) return 2;
    if (playermoney == 0 && computermoney == 0) return 3;
    return 0;
  }
  if (playermoney > 0 && computermoney > 0) return 4;
  if (computermoney == 0 && playermoney > 0) return 5;
  if (playermoney == 0 && computermoney > 0) return 6;
  return 7;
}

}  // namespace

int dealoutcome(double computerdistance, double playerdistance, double computerpoints, double playerpoints,
                double computercards, double playercards) {
  const bool equal = computerdistance == playerdistance;
  if (computerdistance < playerdistance && computerdistance > 0) return 1;
  if (computerdistance > playerdistance && playerdistance > 0) return 2;
  if (equal && playercards > computercards && computerdistance > 0) return 3;
  if (equal && playercards < computercards && computerdistance > 0) return 4;
  if (playerpoints == computerpoints && playercards < computercards) return 5;
  if (computerpoints == playerpoints && playercards > computercards) return 6;
  if (computerpoints == 21 && playerpoints != 21) return 7;
  if (playerpoints == 21 && computerpoints != 21) return 8;
  if (equal && playercards == computercards && computerdistance > 0) return 9;
  if (equal && playercards == computercards && computerdistance == 0) return 10;
  return 0;
}

void rungame() {
  const gametexts& t = texts();
  gamestate g;

  // The program's lines. GOSUB pushes a return label and jumps; RETURN pops
  // the label and goes on at the line it names.
  enum line {
    start,
    dealstart,        // the next deal begins with the bet
    betplaced,        // deck position 1, shuffle
    shuffled,         // deal the computer's hand
    computerdraws,
    computercounted,  // the computer's card is valued
    playerturn,
    playerdraws,
    playercounted,    // the player's card is valued
    anothercard,
    bust,
    handended,
    evaluation,       // the card count is known
    askgoon,
    bet,              // the bet subroutine
    betquestion,
    shuffle,          // the shuffle subroutine
    valuecard,        // the card-value subroutine
    countcards,       // the card-count subroutine
    returnline,       // RETURN
    end,
  };

  auto gosub = [](std::int32_t label, line target) {
    pushlabel(label);
    return target;
  };
  auto fallingsweep = [&g] {
    for (g.sweepfrequency = 1600; g.sweepfrequency >= 600; g.sweepfrequency -= 50)
      playtones({g.sweepfrequency}, 10, 1);
  };
  auto dollars = [&t](double x) { return formatnumber(x) + t.dollarsstop; };

  line next = start;
  while (next != end) {
    switch (next) {
      case start:
        clearstack();
        randomize();
        g = gamestate{};
        g.playermoney = 100;
        g.computermoney = 100;
        printtext(t.greeting, 0);
        playtones({1000}, 100, 1);
        next = dealstart;
        break;

      case dealstart:
        next = gosub(afterbet, bet);
        break;

      case betplaced:
        g.deckpos = 1;
        printtext(t.weplayfor + formatnumber(g.bet) + t.dollars, 0);
        printtext(t.shuffling, 0);
        next = gosub(aftershuffle, shuffle);
        break;

      case shuffled:
        g.deckpos = 1;
        printtext(t.westart, 0);
        printtext(t.itake, 0);
        next = computerdraws;
        break;

      case computerdraws:
        fallingsweep();
        next = gosub(aftercomputercard, valuecard);
        break;

      case computercounted:
        g.computerpoints += g.cardvalue;
        g.computercards += 1;
        // Totals are whole numbers: every total of 15 and above stops.
        if (g.computerpoints >= 21 || g.computerpoints == 15 || g.computerpoints == 16 ||
            g.computerpoints == 17 || g.computerpoints == 18 || g.computerpoints == 19 ||
            g.computerpoints == 20) {
          next = playerturn;
        } else {
          g.deckpos += 1;
          next = computerdraws;
        }
        break;

      case playerturn:
        printtext(t.youplay, 0);
        printtext(t.igiveyou, 0);
        g.deckpos += 1;
        g.playercards += 1;
        next = playerdraws;
        break;

      case playerdraws: {
        fallingsweep();
        const double pos = g.deckpos;
        printtext(pos >= 0 && pos <= 100 ? g.deck[std::size_t(pos)] : std::string(), 0);
        next = gosub(afterplayercard, valuecard);
        break;
      }

      case playercounted:
        g.playerpoints += g.cardvalue;
        printnumber(0, g.playerpoints);
        next = g.playerpoints > 21 ? bust : anothercard;
        break;

      case anothercard:
        printtext(t.anothercard, 0);
        // An answer typed while the question was being spoken counts.
        do takeinputline(g.moreanswer);
        while (g.moreanswer.empty());
        if (g.moreanswer == "a") {
          g.deckpos += 1;
          g.playercards += 1;
          next = playerdraws;
        } else {
          next = handended;
        }
        break;

      case bust:
        playtones({400, 404, 406, 410}, 1000, 3);
        printtext(t.bust, 0);
        next = handended;
        break;

      case handended:
        playtones({263, 328, 391}, 1000, 3);
        next = gosub(aftercardcount, countcards);
        break;

      case evaluation: {
        printtext(t.ihad + g.computercardstext + t.and_ + formatnumber(g.computerpoints) + t.points, 0);
        printtext(t.evaluation, 0);
        // At exactly 21 a distance keeps the 0 that every deal starts with.
        if (g.computerpoints < 21) g.computerdistance = 21 - g.computerpoints;
        if (g.computerpoints > 21) g.computerdistance = g.computerpoints - 21;
        if (g.playerpoints < 21) g.playerdistance = 21 - g.playerpoints;
        if (g.playerpoints > 21) g.playerdistance = g.playerpoints - 21;
        const int row = dealoutcome(g.computerdistance, g.playerdistance, g.computerpoints, g.playerpoints,
                                    g.computercards, g.playercards);
        if (row >= 1 && row <= 10) {
          const outcomerow& o = t.outcomes[std::size_t(row - 1)];
          if (o.onesentence) {
            printtext(o.first + formatnumber(g.bet) + o.second, 0);
          } else {
            printtext(o.first, 1);
            printtext(formatnumber(g.bet) + o.second, 0);
          }
          if (o.takes == winner::computer) {
            g.computermoney += g.bet;
            g.playermoney -= g.bet;
          } else if (o.takes == winner::player) {
            g.playermoney += g.bet;
            g.computermoney -= g.bet;
          } else {
            g.playermoney -= g.bet;
            g.computermoney -= g.bet;
          }
        }
        next = askgoon;
        break;
      }

      case askgoon: {
        printtext(t.goon, 0);
        do takeinputline(g.continueanswer);
        while (g.continueanswer.empty());
        const int farewell = continuation(g.continueanswer, g.playermoney, g.computermoney);
        if (farewell == 0) {
          // The money carries over; the next shuffle fills the whole deck again.
          g.cardtaken.fill(0);
          g.computerpoints = 0;
          g.bet = 0;
          g.playerpoints = 0;
          g.playerdistance = 0;
          g.computerdistance = 0;
          g.playercards = 0;
          g.computercards = 0;
          next = dealstart;
          break;
        }
        if (farewell == 4) {
          printtext(t.coward, 1);
          printtext(formatnumber(g.playermoney) + t.dollarsandi + dollars(g.computermoney), 0);
        } else {
          printtext(t.farewells[std::size_t(farewell - 1)], 0);
        }
        next = end;
        break;
      }

      case bet:
        printtext(t.youhave + formatnumber(g.playermoney) + t.dollarsihave + dollars(g.computermoney), 0);
        next = betquestion;
        break;

      case betquestion:
        // A refused bet asks again without the money line.
        printtext(t.howmuch, 0);
        inputnumber(g.bet, 0);
        g.bet = std::trunc(g.bet);
        if (g.bet == 0) {
          printtext(t.zerobet, 0);
        } else if (g.bet > g.playermoney) {
          printtext(t.playercannot, 1);
          printtext(dollars(g.playermoney), 0);
        } else if (g.bet > g.computermoney) {
          printtext(t.computercannot, 1);
          printtext(dollars(g.computermoney), 0);
        } else if (g.bet >= 0) {
          next = returnline;
        } else {
          printtext(t.negativebet, 0);
        }
        break;

      case shuffle:
        // Draws at random until every card has its place; a card already
        // placed is drawn in vain, but its click still sounds.
        g.cardnumber = std::trunc(rnd(1) * 32) + 1;
        g.clicknumber = g.cardnumber > 16 ? g.cardnumber - 16 : g.cardnumber;
        playclick(g.clicknumber);
        if (g.cardtaken[std::size_t(g.cardnumber)] == 0) {
          g.cardtaken[std::size_t(g.cardnumber)] = 1;
          g.deck[std::size_t(g.deckpos)] = t.deckcards[std::size_t((g.cardnumber - 1) / 4)].name;
          g.deckpos += 1;
        }
        if (g.deckpos > 32) {
          if (gametrace.shuffled) gametrace.shuffled({g.deck.begin() + 1, g.deck.begin() + 33});
          next = returnline;
        }
        break;

      case valuecard: {
        const double pos = g.deckpos;
        const std::string& name = pos >= 0 && pos <= 100 ? g.deck[std::size_t(pos)] : std::string();
        for (const card& c : t.deckcards)
          if (name == c.name) {
            g.cardvalue = c.value;
            break;
          }
        next = returnline;
        break;
      }

      case countcards:
        if (g.computercards == 1)
          g.computercardstext = t.onecard;
        else if (g.computercards >= 2 && g.computercards <= 4)
          g.computercardstext = formatnumber(g.computercards) + t.cards;
        else
          g.computercardstext = formatnumber(g.computercards) + t.cardsmany;
        next = returnline;
        break;

      case returnline:
        switch (poplabel()) {
          case afterbet: next = betplaced; break;
          case aftershuffle: next = shuffled; break;
          case aftercomputercard: next = computercounted; break;
          case afterplayercard: next = playercounted; break;
          case aftercardcount: next = evaluation; break;
          default: next = end; break;
        }
        break;

      case end:
        break;
    }
  }
}
