/*
 * Plays a card game of twenty-one against the computer for dollars, in Czech, English or Slovak,
 * and gives its rules and counted phrases to other code. rungame is a state machine: each pass of
 * its loop runs one state and names the next, while subroutine states find their way back through
 * labels on the console's stack. A deal passes through bet, shuffle, computer's hand, player's
 * hand and evaluation, with all of its state in one gamestate. dealoutcome picks the result row,
 * whose text and winner come from the language's gametexts, and continuation decides whether
 * another deal follows. Texts are held in the screen's code page, so one byte is one character.
 */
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
#include "base/settings.h"
#include "formats/cp1250.h"
#include "modulestate/modulestate.h"

// Shared with code outside this file: when its shuffled hook is set, rungame hands it the 32 card
// names in dealing order after each completed shuffle.
gametracestate gametrace;

namespace {

// Exists for its side effect: initialising it during static initialisation registers the lambda,
// so whatever runs the registered resets also resets gametrace. The bool itself carries no state.
const bool registered = registerreset([] { gametrace.reset(); });

std::string cp(const char* utf8) { return utf8tocp1250(utf8); }

// The name is also the key by which rungame finds the value again, so the names within one
// language must differ from each other.
struct card {
  std::string name;
  double value;
};

// Who gets the bet. It selects both the sentence printed after the result and the way the two
// money totals change, so text and money cannot disagree.
enum class winner { computer, player, state };

// One result of a deal. Row n of dealoutcome is element n - 1 of gametexts::outcomes, so the order
// of the rows is part of the contract between the two.
struct outcomerow {
  std::string first;  // printed with mode 1, or the start of row 5's one sentence
  winner takes;       // also names the text that follows with the bet
  bool onesentence;
};

// A phrase with a number in it, in the forms a language gives a count: "#"
// stands for the number. Czech and Slovak take one form for 1, another for
// 2, 3 and 4, and a third for every other number (0, 5, 21, 22 too);
// English one for 1 and another for the rest.
struct counted {
  std::string one, few, many;
};

// The number picks the form, then the copy replaces each "#" with formatnumber's text. With Slovak
// money, 1 takes "# dolár", 3 takes "# doláre", and 0, 5 and 22 take "# dolárov". A form without
// "#" is copied as it is, which is how Czech says "jednu kartu" with no digit.
std::string count(const counted& phrase, double n) {
  const std::string& form = n == 1 ? phrase.one : n >= 2 && n <= 4 ? phrase.few : phrase.many;
  std::string out;
  for (char c : form) out += c == '#' ? formatnumber(n) : std::string(1, c);
  return out;
}

// The three forms go in the order 1, then 2 to 4, then the rest. A language with a single plural
// must still give it twice, or the numbers 2 to 4 would get the wrong text.
counted cp(const char* one, const char* few, const char* many) { return {cp(one), cp(few), cp(many)}; }

// The game's own texts, converted once to the screen's code page. The
// defaults are the Czech game's; a translated game replaces every one.
struct gametexts {
  std::string greeting = cp(
      "Karetní hra Rada 21;;; Pokud si přeješ návod k této hře, nahraj do textového procesoru soubor s "
      "názvem DEVI21.DOC. Přeji příjemnou zábavu.");
  // The answer that is yes; any other is no.
  std::string yes = "a";
  // Told after a yes-or-no question the first time it is asked in a run;
  // the Czech game tells nothing.
  std::string yeshint;
  // An amount of money as the object of a sentence; the Czech game says
  // "dolarů" whatever the number.
  counted money = cp("# dolarů", "# dolarů", "# dolarů");
  // Ends the sentences that are put together from parts, such as the money line. The English and
  // Slovak games keep this value.
  std::string stop = ".";
  // Several texts are fragments with meaningful blanks at their ends: rungame prints youhave, an
  // amount, ihave, an amount and stop as one line, so trimming one would run words together.
  std::string youhave = cp("Ty máš ");
  std::string ihave = cp(", já mám ");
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
  // Follows ihad, so the forms are those of an object: "Měl jsem jednu kartu", "3 karty", "5
  // karet".
  counted cards = cp("jednu kartu", "# karty", "# karet");
  counted points = cp("# bodů", "# bodů", "# bodů");
  std::string ihad = cp("Měl jsem ");
  std::string and_ = cp(" a ");
  std::string evaluation = cp("Vyhodnocení:");
  std::string goon = cp("Chceš pokračovat?");
  // Must stay declared before farewells, whose default initialiser copies it: members are
  // initialised in the order of their declaration.
  std::string coward = cp("Ty jsi ale zbabělec. Měl jsi ");
  std::string andi = cp(" a já ");
  // One entry for each of the eight kinds of card, and the position matters: the shuffle turns
  // card numbers 1 to 4 into the first entry, 5 to 8 into the second, and so on up to 29 to 32 for
  // the last. The values add up to 51, so the whole deck holds 204 points.
  std::array<card, 8> deckcards = {{{"7", 7},
                                    {"8", 8},
                                    {"9", 9},
                                    {"10", 10},
                                    {"kluk", 3},
                                    {cp("dáma"), 2},
                                    {cp("král"), 1},
                                    {"eso", 11}}};
  // What the bet becomes: the computer's, the player's, the state's.
  counted mine = cp("# dolarů je mých.", "# dolarů je mých.", "# dolarů je mých.");
  counted yours = cp("# dolarů je tvých.", "# dolarů je tvých.", "# dolarů je tvých.");
  // Completes a first text ending in "Obnos ", the sum, which is why it reads as the rest of a
  // sentence.
  counted forfeit = cp("# dolarů se zabavuje ve prospěch státu.", "# dolarů se zabavuje ve prospěch státu.",
                       "# dolarů se zabavuje ve prospěch státu.");
  // In the order of dealoutcome's rows 1 to 10. The translations replace the first texts alone and
  // inherit takes and onesentence from here, so a changed winner or a moved row affects all three
  // languages.
  std::array<outcomerow, 10> outcomes = {{
      {cp("Byl jsem blíže k číslu 21. Jsem vítěz. "), winner::computer, false},
      {cp("Byl jsi blíže k číslu 21, a proto jsi vítěz. "), winner::player, false},
      {cp("Byli jsme oba stejně vzdáleni od čísla 21, ale já jsem měl méně karet, a proto jsem vítěz. "),
       winner::computer, false},
      {cp("Oba jsme byli stejně vzdáleni od čísla 21, ale ty jsi měl méně karet, a proto "), winner::player,
       false},
      {cp("Oba máme očko, ale ty máš méně karet, a tak jsi vítěz. "), winner::player, true},
      {cp("Oba máme očko 21, ale já mám méně karet, a tak jsem vítěz. "), winner::computer, false},
      {cp("Mám přesný počet bodů 21, takže jsem vítěz. "), winner::computer, false},
      {cp("Měl jsi očko 21, a tak jsi vítěz. "), winner::player, false},
      {cp("Oba jsme byli stejně vzdáleni od čísla 21 a oba jsme měli stejně karet. Obnos "), winner::state,
       false},
      {cp("Oba jsme měli očko 21 a oba jsme měli stejně karet. Obnos "), winner::state, false},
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

// The English game: the same sentences, as an English speaker says them.
gametexts englishtexts() {
  // Starts as a full copy of the Czech texts, so a field that is not assigned below stays Czech. A
  // new field in gametexts therefore needs its line here and in slovaktexts.
  gametexts t;
  t.greeting = cp("Card game Rada 21;;; If you want the rules of this game, choose How to play in the Help menu. "
                  "Have fun.");
  t.yes = "y";
  t.yeshint = cp(" Press y for yes.");
  t.money = cp("# dollar", "# dollars", "# dollars");
  t.youhave = cp("You have ");
  t.ihave = cp(", I have ");
  t.howmuch = cp("How many dollars shall we play for?");
  t.zerobet = cp("Why would you bet 0 dollars? What would we play for?");
  t.playercannot = cp("You can't bet that much for one reason. You have only ");
  t.computercannot = cp("I can't play with you for such a sum, because I have only ");
  t.negativebet = cp("What nonsense are you typing? You can only type positive numbers.");
  t.weplayfor = cp("All right, we'll play for ");
  t.shuffling = cp("Now wait a moment, I am shuffling the cards.");
  t.westart = cp("Let's begin.");
  t.itake = cp("I am taking cards");
  t.youplay = cp("Your turn.");
  t.igiveyou = cp("I am giving you a card.");
  t.anothercard = cp("Do you want another card?");
  t.bust = cp("You went bust.");
  t.cards = cp("# card", "# cards", "# cards");
  t.points = cp("# point", "# points", "# points");
  t.ihad = cp("I had ");
  t.and_ = cp(" and ");
  t.evaluation = cp("Evaluation:");
  t.goon = cp("Do you want to go on?");
  // Has to be assigned before t.farewells below, which copies it; the other way round the copy
  // would still be the Czech sentence.
  t.coward = cp("What a coward you are. You had ");
  t.andi = cp(" and I had ");
  // Same order and values as the Czech cards; only the names differ, so a deal plays alike in
  // every language.
  t.deckcards = {{{"7", 7}, {"8", 8}, {"9", 9}, {"10", 10}, {"jack", 3}, {"queen", 2}, {"king", 1}, {"ace", 11}}};
  t.mine = cp("# dollar is mine.", "# dollars are mine.", "# dollars are mine.");
  t.yours = cp("# dollar is yours.", "# dollars are yours.", "# dollars are yours.");
  // Follows "The stake of ", so the verb agrees with the stake and stays "is" after a plural: "The
  // stake of 10 dollars is forfeited to the state."
  t.forfeit = cp("# dollar is forfeited to the state.", "# dollars is forfeited to the state.",
                 "# dollars is forfeited to the state.");
  // Translations of the ten rows in dealoutcome's order. The fourth ends in "so " because the next
  // text, such as "10 dollars are yours.", finishes its sentence.
  const char* firsts[10] = {
      "I was closer to 21. I am the winner. ",
      "You were closer to 21, so you are the winner. ",
      "We were both equally far from 21, but I had fewer cards, so I am the winner. ",
      "We were both equally far from 21, but you had fewer cards, so ",
      "We both have twenty-one, but you have fewer cards, so you are the winner. ",
      "We both have 21, but I have fewer cards, so I am the winner. ",
      "I have exactly 21 points, so I am the winner. ",
      "You had 21, so you are the winner. ",
      "We were both equally far from 21 and we had the same number of cards. The stake of ",
      "We both had 21 and we had the same number of cards. The stake of ",
  };
  // Only the sentence changes; who takes the bet and how the row is printed stay as the default
  // rows set them.
  for (std::size_t i = 0; i < 10; ++i) t.outcomes[i].first = cp(firsts[i]);
  t.farewells = {
      cp("Can you tell me what you would go on with, when you haven't got a penny? You have simply lost this "
         "game. Hee hee hee hee hee."),
      cp("And do you happen to know what I should play with, now that you have taken everything I had? You "
         "have won this game hands down."),
      cp("I am sorry to disappoint you. Neither of us has anything left to play with. This game ends without "
         "winners or losers."),
      t.coward,
      cp("You are right. Without it I would have nothing to play with anyway. I am beaten."),
      cp("This time you decided rightly. You haven't got a single dollar, and I don't play with the likes of "
         "you."),
      cp("You are right. Neither of us has a single dollar, and it is hard to play with empty pockets."),
  };
  return t;
}

// The Slovak game.
gametexts slovaktexts() {
  // Built like the English texts: a Czech copy whose fields are then overwritten.
  gametexts t;
  t.greeting = cp("Kartová hra Rada 21;;; Ak si želáš návod k tejto hre, vyber v menu Pomoc položku Ako hrať. "
                  "Prajem príjemnú zábavu.");
  t.yes = "a";
  t.yeshint = cp(" Pre áno stlač a.");
  t.money = cp("# dolár", "# doláre", "# dolárov");
  t.youhave = cp("Ty máš ");
  t.ihave = cp(", ja mám ");
  t.howmuch = cp("O koľko dolárov budeme hrať?");
  t.zerobet = cp("Prečo by si chcel vsadiť 0 dolárov? O čo by sme hrali?");
  t.playercannot = cp("Toľko nemôžeš vsadiť z jedného dôvodu. Máš len ");
  t.computercannot = cp("Nemôžem s tebou hrať o takú sumu, pretože mám len ");
  t.negativebet = cp("Čo to píšeš za hlúposti. Môžeš písať iba kladné čísla.");
  t.weplayfor = cp("Dobre, hráme teda o ");
  t.shuffling = cp("Teraz chvíľu počkaj, miešam karty.");
  t.westart = cp("Začíname.");
  t.itake = cp("Beriem karty");
  t.youplay = cp("Hráš.");
  t.igiveyou = cp("Dávam ti kartu.");
  t.anothercard = cp("Chceš ešte kartu?");
  t.bust = cp("Prehnal si to.");
  t.cards = cp("# kartu", "# karty", "# kariet");
  t.points = cp("# bod", "# body", "# bodov");
  t.ihad = cp("Mal som ");
  t.and_ = cp(" a ");
  t.evaluation = cp("Vyhodnotenie:");
  t.goon = cp("Chceš pokračovať?");
  // Assigned ahead of t.farewells for the same reason as in englishtexts.
  t.coward = cp("Ty si ale zbabelec. Mal si ");
  t.andi = cp(" a ja ");
  t.deckcards = {{{"7", 7},
                  {"8", 8},
                  {"9", 9},
                  {"10", 10},
                  {cp("dolník"), 3},
                  {cp("dáma"), 2},
                  {cp("kráľ"), 1},
                  {"eso", 11}}};
  t.mine = cp("# dolár je môj.", "# doláre sú moje.", "# dolárov je mojich.");
  t.yours = cp("# dolár je tvoj.", "# doláre sú tvoje.", "# dolárov je tvojich.");
  // The verb agrees with "obnos", the sum, whose dollars are in the genitive.
  t.forfeit = cp("# dolára sa zabavuje v prospech štátu.", "# dolárov sa zabavuje v prospech štátu.",
                 "# dolárov sa zabavuje v prospech štátu.");
  // The same ten rows in the same order; the last two end in "Obnos ", which t.forfeit continues.
  const char* firsts[10] = {
      "Bol som bližšie k číslu 21. Som víťaz. ",
      "Bol si bližšie k číslu 21, a preto si víťaz. ",
      "Boli sme obaja rovnako vzdialení od čísla 21, ale ja som mal menej kariet, a preto som víťaz. ",
      "Obaja sme boli rovnako vzdialení od čísla 21, ale ty si mal menej kariet, a preto ",
      "Obaja máme oko, ale ty máš menej kariet, a tak si víťaz. ",
      "Obaja máme oko 21, ale ja mám menej kariet, a tak som víťaz. ",
      "Mám presne 21 bodov, takže som víťaz. ",
      "Mal si oko 21, a tak si víťaz. ",
      "Obaja sme boli rovnako vzdialení od čísla 21 a obaja sme mali rovnako kariet. Obnos ",
      "Obaja sme mali oko 21 a obaja sme mali rovnako kariet. Obnos ",
  };
  for (std::size_t i = 0; i < 10; ++i) t.outcomes[i].first = cp(firsts[i]);
  t.farewells = {
      cp("Môžeš mi povedať, s čím by si chcel pokračovať, keď nemáš ani halier? V tejto hre si jednoducho "
         "porazený. Chichichichichi."),
      cp("A nevieš náhodou, s čím mám hrať, keď si ma o všetko obral? V tejto hre si zvíťazil na celej čiare."),
      cp("Musím ťa, žiaľ, sklamať. Ani jeden z nás už nemá, s čím by si mohol zahrať. Táto hra sa končí bez "
         "víťazov a porazených."),
      t.coward,
      cp("Máš pravdu. Veď by som bez toho nemal s čím hrať. Som porazený."),
      cp("Teraz si sa rozhodol správne. Nemáš totiž ani dolár a s takými ja nehrám."),
      cp("Máš pravdu. Obaja nemáme ani jediný dolár a s prázdnym vreckom sa zle hrá."),
  };
  return t;
}

// The texts of the game's language (gamelanguagebase): Czech for any base
// but English's and Slovak's.
const gametexts& texts(int base) {
  // The first call builds all three languages, whichever one is asked for, and later calls reuse
  // them. Being static, they outlive a run, so callers may keep the reference.
  static const gametexts czech;
  static const gametexts english = englishtexts();
  static const gametexts slovak = slovaktexts();
  return base == 2000 ? english : base == 3000 ? slovak : czech;
}

// The rules, a paragraph a line; "%y" is the key for yes.
struct rulestexts {
  // UTF-8 literals, converted by gamerules when they are used. They repeat facts that the code
  // fixes elsewhere (100 dollars at the start, the card values, the computer's stop at 15), so a
  // change to the game must be made here too. The paragraph on keys has to stay last, because
  // gamerules inserts the note just before it.
  std::vector<const char*> paragraphs;
  const char* czechnote;  // told when the game speaks Czech to this reader
};

// The base here is the language of the reader, which may differ from the one the game speaks. As
// in texts, a base other than 2000 or 3000 gets Czech.
const rulestexts& rulesfor(int base) {
  static const rulestexts czech{
      {"Rada 21 je hra na 21 (očko) proti počítači o dolary. Každý začíná se 100 dolary.",
       "Každé kolo začíná sázkou: napiš celý počet dolarů a stiskni Enter. Sázka musí být větší než 0 a "
       "nejvýš tolik, kolik máš ty i počítač.",
       "Balíček má 32 karet, od každé čtyři: 7, 8, 9 a 10 mají svou hodnotu, kluk 3, dáma 2, král 1 a eso "
       "11 bodů.",
       "Počítač si bere karty první, mlčky, a přestane při 15 bodech a více.",
       "Pak dostáváš karty ty: uslyšíš jméno karty a svůj součet a hra se zeptá, zda chceš další kartu. Pro "
       "ano stiskni %y, jakákoli jiná klávesa znamená ne. Nad 21 tvoje ruka končí.",
       "Počítač řekne, kolik měl karet a bodů. Sázku vyhrává ten, kdo je blíže k 21, ať pod, nebo nad. Při "
       "stejné vzdálenosti vyhrává ten, kdo má méně karet; při stejném počtu karet propadá sázka obou státu.",
       "Nakonec se hra zeptá, zda chceš pokračovat: %y hraje další kolo s penězi, které máte, jiná klávesa "
       "hru ukončí. Komu nezbyly peníze, ten už hrát nemůže.",
       "Šipkami nahoru a dolů čteš řádky, Escape okno zavře."},
      ""};
  static const rulestexts english{
      {"Rada 21 is twenty-one played against the computer for dollars. Each side starts with 100 dollars.",
       "Each deal begins with the bet: type a whole number of dollars and press Enter. It must be more than "
       "0 and no more than you or the computer has.",
       "The deck has 32 cards, four of each: 7, 8, 9 and 10 count their number, the jack 3, the queen 2, "
       "the king 1 and the ace 11 points.",
       "The computer draws first, silently, and stops at 15 points or more.",
       "Then you get your cards: you hear each card and your total and are asked whether you want another "
       "card. Press %y for yes; any other key is no. Over 21 your hand ends.",
       "The computer tells its cards and points. Whoever is nearer to 21, under or over, wins the bet. At "
       "equal distance the one with fewer cards wins; with as many cards both lose the bet to the state.",
       "Last you are asked whether to go on: %y plays the next deal with the money you both have, any other "
       "key ends the game. Whoever has no money left cannot play on.",
       "Up and Down read the lines, Escape closes this window."},
      "This game speaks Czech (Settings, Environment): the jack is kluk, the queen dáma, the king král, the "
      "ace eso."};
  static const rulestexts slovak{
      {"Rada 21 je hra na 21 (oko) proti počítaču o doláre. Každý začína so 100 dolármi.",
       "Každé kolo začína stávkou: napíš celý počet dolárov a stlač Enter. Stávka musí byť väčšia ako 0 a "
       "najviac toľko, koľko máš ty aj počítač.",
       "Balíček má 32 kariet, z každej štyri: 7, 8, 9 a 10 majú svoju hodnotu, dolník 3, dáma 2, kráľ 1 a "
       "eso 11 bodov.",
       "Počítač si berie karty prvý, potichu, a prestane pri 15 bodoch a viac.",
       "Potom dostávaš karty ty: počuješ meno karty a svoj súčet a hra sa opýta, či chceš ďalšiu kartu. Pre "
       "áno stlač %y, akýkoľvek iný kláves znamená nie. Nad 21 tvoja ruka končí.",
       "Počítač povie, koľko mal kariet a bodov. Stávku vyhráva ten, kto je bližšie k 21, či pod, alebo nad. "
       "Pri rovnakej vzdialenosti vyhráva ten, kto má menej kariet; pri rovnakom počte kariet prepadá stávka "
       "oboch štátu.",
       "Nakoniec sa hra opýta, či chceš pokračovať: %y hrá ďalšie kolo s peniazmi, ktoré máte, iný kláves hru "
       "ukončí. Kto nemá peniaze, už hrať nemôže.",
       "Šípkami hore a dole čítaš riadky, Escape okno zavrie."},
      "Táto hra hovorí po česky (Nastavenia, Prostredie): dolník je kluk, kráľ je král."};
  return base == 2000 ? english : base == 3000 ? slovak : czech;
}

// Breaks a paragraph at blanks into lines of at most width bytes.
void wrapinto(const std::string& paragraph, std::size_t width, std::vector<std::string>& lines) {
  std::string line;
  std::size_t start = 0;
  while (start < paragraph.size()) {
    std::size_t end = paragraph.find(' ', start);
    if (end == std::string::npos) end = paragraph.size();
    const std::string word = paragraph.substr(start, end - start);
    // The 1 is the blank that would join the word to the line. At width 80 a line of 75 takes a
    // word of 4 (75 + 1 + 4 = 80) but not one of 5. A word longer than the width is not split: it
    // gets a line of its own that exceeds the width.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Skips the blank. After the last word end is the paragraph's size, so start passes it and the
    // loop stops.
    start = end + 1;
  }
  // The last line has not met a word that overflows it, so it is still pending here. An empty
  // paragraph adds no line.
  if (!line.empty()) lines.push_back(line);
}

// The program's variables, all of a run's state. Every number is a real,
// as BASIC's are.
struct gamestate {
  // Both totals stay whole and never go below 0: they start at 100, bets are truncated, and a bet
  // above either total is refused.
  double playermoney = 0;
  double computermoney = 0;
  double bet = 0;
  std::array<std::string, 101> deck;  // positions 0 to 100; a deal fills 1 to 32
  // 1 once the shuffle has placed that card, 0 before. Element 0 is unused, so that the card
  // number can be the index.
  std::array<double, 33> cardtaken{};  // by card number 1 to 32
  // The next position to fill during the shuffle, then the position of the card being dealt, for
  // both hands in turn.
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
  // Each yes-or-no question has been asked once in this run.
  bool askedanother = false;
  bool askedgoon = false;
};

// The return points of GOSUB, by the labels the program pushes.
constexpr std::int32_t afterbet = 5;
// The numbers need only differ from each other; returnline maps each one back to the state that
// follows its call.
constexpr std::int32_t aftershuffle = 11;
constexpr std::int32_t aftercomputercard = 100030;
constexpr std::int32_t afterplayercard = 100065;
constexpr std::int32_t aftercardcount = 107;

// What the answer to "Chceš pokračovat?" leads to: 0 the next deal, else
// the farewell that ends the game. After yes ("a" in Czech): 1 the player has nothing left,
// 2 the computer has nothing, 3 neither has. After any other answer: 4 both
// have money, 5 the computer has nothing, 6 the player has nothing, 7 neither.
int continuation(const std::string& answer, const std::string& yes, double playermoney, double computermoney) {
  // The whole answer must equal the language's yes. Since neither total is negative, the three
  // checks leave 0 for the one case where both still have money.
  if (answer == yes) {
    if (playermoney == 0 && computermoney > 0) return 1;
    if (computermoney == 0 && playermoney > 0) return 2;
    if (playermoney == 0 && computermoney == 0) return 3;
    return 0;
  }
  // The answer was not yes. For example, 100 and 100 give 4, while 0 and 0, left when a bet of 100
  // goes to the state, give 7.
  if (playermoney > 0 && computermoney > 0) return 4;
  if (computermoney == 0 && playermoney > 0) return 5;
  if (playermoney == 0 && computermoney > 0) return 6;
  return 7;
}

}  // namespace

// The tests depend on their order. Distances are how far each total is from 21 on either side, so
// going over does not lose by itself: a computer's 18 (distance 3) against a player's 22 (distance
// 1) gives row 2, the player's win.
int dealoutcome(double computerdistance, double playerdistance, double computerpoints, double playerpoints,
                double computercards, double playercards) {
  const bool equal = computerdistance == playerdistance;
  // The check for a distance above 0 keeps an exact 21 out of rows 1 to 4, so that it reaches the
  // rows with their own sentences for 21.
  if (computerdistance < playerdistance && computerdistance > 0) return 1;
  if (computerdistance > playerdistance && playerdistance > 0) return 2;
  // Equal distance does not mean equal points: 19 and 23 are both 2 away. With 3 cards for the
  // computer and 4 for the player this is row 3.
  if (equal && playercards > computercards && computerdistance > 0) return 3;
  if (equal && playercards < computercards && computerdistance > 0) return 4;
  // Equal points at a distance above 0 with unequal card counts were settled by rows 3 and 4, so
  // in a played deal rows 5 and 6 mean that both have 21.
  if (playerpoints == computerpoints && playercards < computercards) return 5;
  if (computerpoints == playerpoints && playercards > computercards) return 6;
  // Here one side alone has 21; the other's total may be under or over it.
  if (computerpoints == 21 && playerpoints != 21) return 7;
  if (playerpoints == 21 && computerpoints != 21) return 8;
  if (equal && playercards == computercards && computerdistance > 0) return 9;
  if (equal && playercards == computercards && computerdistance == 0) return 10;
  // Not reached when the distances match the points, as they do in rungame, which would then leave
  // the money unchanged.
  return 0;
}

void rungame() {
  // The language is looked up once, so a run keeps the texts and the yes key it began with.
  const gametexts& t = texts(gamelanguagebase());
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

  // Only pushes the label and returns the target; the jump happens when the caller assigns the
  // result to next. Each call needs exactly one pass through returnline to take its label off
  // again.
  auto gosub = [](std::int32_t label, line target) {
    pushlabel(label);
    return target;
  };
  // 21 tones, from 1600 down to 600 in steps of 50, played before each card is valued.
  auto fallingsweep = [&g] {
    for (g.sweepfrequency = 1600; g.sweepfrequency >= 600; g.sweepfrequency -= 50)
      playtones({g.sweepfrequency}, 10, 1);
  };
  auto dollars = [&t](double x) { return count(t.money, x) + t.stop; };
  // The question, with which key is yes the first time it is asked.
  auto question = [&t](const std::string& text, bool& asked) {
    // The hint has to be chosen before asked is set, or it would never be given. asked refers to a
    // flag in g, one for each of the two questions, so both get the hint once.
    const std::string hint = asked ? std::string() : t.yeshint;
    asked = true;
    return text + hint;
  };

  // A break inside a case leaves the switch, not the loop, so a state that does not assign next is
  // run again. The bet question and the shuffle rely on this to repeat.
  line next = start;
  while (next != end) {
    switch (next) {
      case start:
        // Removes labels left on the stack, so that returnline pops only what this run has pushed.
        clearstack();
        randomize();
        // Clears everything, including the asked flags, before the money is set; done after it,
        // both sides would start with 0.
        g = gamestate{};
        g.playermoney = 100;
        g.computermoney = 100;
        printtext(t.greeting, 0);
        playtones({1000}, 100, 1);
        next = dealstart;
        break;

      case dealstart:
        // The bet subroutine returns only with an accepted bet, so betplaced need not check it
        // again.
        next = gosub(afterbet, bet);
        break;

      case betplaced:
        // The shuffle fills the deck from this position and stops when it passes 32.
        g.deckpos = 1;
        printtext(t.weplayfor + count(t.money, g.bet), 0);
        printtext(t.shuffling, 0);
        next = gosub(aftershuffle, shuffle);
        break;

      case shuffled:
        // The shuffle has left the position at 33, so it goes back to the first card for dealing.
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
        // The largest card is 11 and the computer draws on from 14 at most, so its hand ends with
        // at least two cards and between 15 and 25 points.
        g.computerpoints += g.cardvalue;
        g.computercards += 1;
        // Totals are whole numbers: every total of 15 and above stops.
        if (g.computerpoints >= 21 || g.computerpoints == 15 || g.computerpoints == 16 ||
            g.computerpoints == 17 || g.computerpoints == 18 || g.computerpoints == 19 ||
            g.computerpoints == 20) {
          next = playerturn;
        } else {
          // Moves on only when another card is wanted; otherwise the position stays on the
          // computer's last card, and playerturn steps past it.
          g.deckpos += 1;
          next = computerdraws;
        }
        break;

      case playerturn:
        printtext(t.youplay, 0);
        printtext(t.igiveyou, 0);
        g.deckpos += 1;
        // The player's cards are counted before the draw, here and after a yes, while the
        // computer's are counted once valued. playerdraws itself must not count them again.
        g.playercards += 1;
        next = playerdraws;
        break;

      case playerdraws: {
        fallingsweep();
        const double pos = g.deckpos;
        // The deck cannot run out: the hands end at 25 and 32 points at most (14 + 11 and 21 +
        // 11), 57 of the deck's 204, so the position stays well within the 32 cards dealt.
        printtext(pos >= 0 && pos <= 100 ? g.deck[std::size_t(pos)] : std::string(), 0);
        next = gosub(afterplayercard, valuecard);
        break;
      }

      case playercounted:
        g.playerpoints += g.cardvalue;
        printnumber(0, g.playerpoints);
        // Exactly 21 is not over, so the player is still asked about another card.
        next = g.playerpoints > 21 ? bust : anothercard;
        break;

      case anothercard:
        printtext(question(t.anothercard, g.askedanother), 0);
        // An answer typed while the question was being spoken counts.
        do takeinputline(g.moreanswer);
        while (g.moreanswer.empty());
        // Any other answer that is not empty ends the hand; an empty one was already skipped by
        // the loop above.
        if (g.moreanswer == t.yes) {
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
        // Going over ends the hand but does not decide the deal, which is left to the distances in
        // evaluation.
        next = handended;
        break;

      case handended:
        playtones({263, 328, 391}, 1000, 3);
        // Prepares computercardstext, which evaluation prints first.
        next = gosub(aftercardcount, countcards);
        break;

      case evaluation: {
        printtext(t.ihad + g.computercardstext + t.and_ + count(t.points, g.computerpoints) + t.stop, 0);
        printtext(t.evaluation, 0);
        // At exactly 21 a distance keeps the 0 that every deal starts with.
        if (g.computerpoints < 21) g.computerdistance = 21 - g.computerpoints;
        // Points over 21 count like points under it: 23 and 19 both give 2.
        if (g.computerpoints > 21) g.computerdistance = g.computerpoints - 21;
        if (g.playerpoints < 21) g.playerdistance = 21 - g.playerpoints;
        if (g.playerpoints > 21) g.playerdistance = g.playerpoints - 21;
        const int row = dealoutcome(g.computerdistance, g.playerdistance, g.computerpoints, g.playerpoints,
                                    g.computercards, g.playercards);
        if (row >= 1 && row <= 10) {
          const outcomerow& o = t.outcomes[std::size_t(row - 1)];
          // The winner chooses the phrase and its own forms fit the number: a bet of 1 in English
          // gives "1 dollar is mine."
          const counted& second = o.takes == winner::computer ? t.mine : o.takes == winner::player ? t.yours : t.forfeit;
          if (o.onesentence) {
            // Row 5 goes out in a single call as one text; the other rows take two calls, the
            // first with mode 1.
            printtext(o.first + count(second, g.bet), 0);
          } else {
            printtext(o.first, 1);
            printtext(count(second, g.bet), 0);
          }
          if (o.takes == winner::computer) {
            // What one side wins the other loses, so the sum of both stays the same. When the
            // state takes the bet both lose it, and with a bet of 30 the sum falls by 60.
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
        printtext(question(t.goon, g.askedgoon), 0);
        // An empty line does not count as no; input is taken again until there is an answer.
        do takeinputline(g.continueanswer);
        while (g.continueanswer.empty());
        const int farewell = continuation(g.continueanswer, t.yes, g.playermoney, g.computermoney);
        if (farewell == 0) {
          // The money carries over; the next shuffle fills the whole deck again.
          g.cardtaken.fill(0);
          g.computerpoints = 0;
          g.bet = 0;
          g.playerpoints = 0;
          // evaluation does not write a distance for a total of exactly 21. A 3 left over from the
          // last deal would make that 21 count as 3 away.
          g.playerdistance = 0;
          g.computerdistance = 0;
          g.playercards = 0;
          g.computercards = 0;
          next = dealstart;
          break;
        }
        // This farewell names both amounts, so it is put together here; the other farewells are
        // complete sentences.
        if (farewell == 4) {
          printtext(t.coward, 1);
          printtext(count(t.money, g.playermoney) + t.andi + dollars(g.computermoney), 0);
        } else {
          printtext(t.farewells[std::size_t(farewell - 1)], 0);
        }
        next = end;
        break;
      }

      case bet:
        printtext(t.youhave + count(t.money, g.playermoney) + t.ihave + dollars(g.computermoney), 0);
        // The money line is a state apart from the question, so that a refused bet repeats only
        // the question.
        next = betquestion;
        break;

      case betquestion:
        // A refused bet asks again without the money line.
        printtext(t.howmuch, 0);
        inputnumber(g.bet, 0);
        // Truncating comes before the checks, so 10.7 plays for 10, and both 0.5 and -0.5 become 0
        // and get the answer for a zero bet.
        g.bet = std::trunc(g.bet);
        // Only the accepted branch sets next; each refusal leaves it at betquestion. A bet of -5
        // is not 0, is above neither total and is not 0 or more, so it falls through to the last
        // branch.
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
        // Folds the 32 cards onto 16 clicks: card 20 sounds as click 4.
        g.clicknumber = g.cardnumber > 16 ? g.cardnumber - 16 : g.cardnumber;
        playclick(g.clicknumber);
        if (g.cardtaken[std::size_t(g.cardnumber)] == 0) {
          g.cardtaken[std::size_t(g.cardnumber)] = 1;
          // The index is cut down to a whole number, which gives four cards of each kind: card 20
          // gives 19 / 4 = 4.75, so element 4, the jack, and card 32 gives 7.75, so element 7, the
          // ace.
          g.deck[std::size_t(g.deckpos)] = t.deckcards[std::size_t((g.cardnumber - 1) / 4)].name;
          g.deckpos += 1;
        }
        // True once the 32nd card has been placed and the position is 33. The end iterator is
        // exclusive, so the hook gets positions 1 to 32.
        if (g.deckpos > 32) {
          if (gametrace.shuffled) gametrace.shuffled({g.deck.begin() + 1, g.deck.begin() + 33});
          next = returnline;
        }
        break;

      case valuecard: {
        const double pos = g.deckpos;
        // The conditional yields a temporary string, a copy of the name, and binding it to the
        // reference keeps it alive until the end of this block.
        const std::string& name = pos >= 0 && pos <= 100 ? g.deck[std::size_t(pos)] : std::string();
        // The deck was filled from the same deckcards, so a dealt name matches exactly. The break
        // leaves the for loop only, and control goes on to returnline.
        for (const card& c : t.deckcards)
          if (name == c.name) {
            g.cardvalue = c.value;
            break;
          }
        next = returnline;
        break;
      }

      case countcards:
        g.computercardstext = count(t.cards, g.computercards);
        next = returnline;
        break;

      case returnline:
        // The label on top of the stack tells which gosub is being finished, so one valuecard
        // serves both hands. A label not listed here ends the game.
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

// base is the language of the rules, while the yes key and the note depend on the language the
// game speaks. English rules for the Czech game therefore say "Press a for yes" and explain the
// Czech card names.
std::vector<std::string> gamerules(int base) {
  const rulestexts& r = rulesfor(base);
  const int game = gamelanguagebase();
  const std::string& yes = texts(game).yes;
  std::vector<std::string> paragraphs;
  for (const char* p : r.paragraphs) paragraphs.push_back(cp(p));
  // Placed before the last paragraph, so that the help on keys still closes the text.
  if (game == 1000 && (base == 2000 || base == 3000)) paragraphs.insert(paragraphs.end() - 1, cp(r.czechnote));
  std::vector<std::string> lines;
  for (std::string& p : paragraphs) {
    // Replaced before wrapping, so that the line lengths count the text as shown. The search
    // starts from the beginning each time and ends because the key never contains "%y".
    for (std::size_t at; (at = p.find("%y")) != std::string::npos;) p.replace(at, 2, yes);
    wrapinto(p, std::size_t(screencolumns), lines);
  }
  return lines;
}

// Takes the language from the caller instead of the game's setting, so a phrase can be had in any
// of the three languages, worded just as rungame prints it.
std::string gamecounted(int base, gamecount what, double n) {
  const gametexts& t = texts(base);
  switch (what) {
    case gamecount::money: return count(t.money, n);
    case gamecount::cards: return count(t.cards, n);
    case gamecount::points: return count(t.points, n);
    case gamecount::mine: return count(t.mine, n);
    case gamecount::yours: return count(t.yours, n);
    case gamecount::forfeit: return count(t.forfeit, n);
  }
  // Reached only by a value outside the cases above; the result is then an empty string.
  return {};
}
