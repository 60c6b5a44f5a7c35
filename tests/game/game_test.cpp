// The card game played through the console: bets typed into a scripted
// input dialog, answers arriving as key texts while the game waits for them,
// the deck fixed by the generator's seed. What the game said is read from a
// recording speech stand-in; the screen is compared line by line.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <deque>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "base/settings.h"
#include "console/input.h"
#include "console/memory.h"
#include "console/screen.h"
#include "sound/sound.h"
#include "game/game.h"
#include "formats/cp1250.h"
#include "ui/ui.h"
#include "support/casename.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "support/standins.h"
#include "support/testsupport.h"

namespace {

using strings = std::vector<std::string>;

// Gives the text in UTF-8, so that it can be compared with the literals here. An entry that is not
// speech gives an empty string.
std::string spokentext(const std::string& entry) {
  if (entry.rfind("speak:", 0) != 0) return {};
  // The stand-in logs "speak:<text>" with ":purge" and ":ssml" after it for those options.
  std::string text = entry.substr(6);
  // The endings are cut from the outside in: "ano:purge:ssml" loses ":ssml" first and then
  // ":purge". In the other order ":purge" would not yet be at the end and would stay in the text.
  for (const std::string option : {":ssml", ":purge"})
    if (text.size() >= option.size() && text.compare(text.size() - option.size(), option.size(), option) == 0)
      text.resize(text.size() - option.size());
  return cp1250toutf8(text);
}

// The two questions in the three languages of the game; the translated
// games add which key is yes the first time.
bool isquestion(const std::string& utf8) {
  // Only the beginning is compared, so a question followed by a hint such as " Press y for yes."
  // still counts.
  for (const char* q : {"Chceš ještě kartu?", "Chceš pokračovat?", "Do you want another card?",
                        "Do you want to go on?", "Chceš ešte kartu?", "Chceš pokračovať?"})
    if (utf8.rfind(q, 0) == 0) return true;
  return false;
}

// The player: the input dialog gives the next bet; an answer is posted as a
// key text when the game, having asked a question, goes to sleep waiting.
class scriptedplayer {
 public:
  // Bets are handed to the dialog as they are, front first, while answers are held in UTF-8 and
  // converted when they are posted.
  std::deque<std::string> bets;
  std::deque<std::string> answers;
  // Called before the bet is taken from the queue, so a test can measure the program between two
  // hands, when the previous one is over.
  std::function<void(int)> onbet;  // told the number of each bet asked for

  // Can be called again between two games of one test. The old connection has to go first, or two
  // slots would answer each question; uninstall also resets consoleinput, so the dialog is set
  // after it. The counters return to zero because the next game writes its log from the start.
  void install() {
    uninstall();
    heard = 0;
    asked = answered = betsasked = 0;
    consoleinput.showinputdialog = [this](std::string& line) {
      ++betsasked;
      if (onbet) onbet(betsasked);
      // Throwing leaves the game instead of letting it ask for bets forever; play catches the
      // exception and reports it as a test failure.
      if (bets.empty()) throw std::runtime_error("the game asked for a bet more than scripted");
      line = bets.front();
      bets.pop_front();
      return true;
    };
    // The event dispatcher emits aboutToBlock just before it sleeps. By then the game has spoken
    // its question and is waiting, so the log already holds what has to be answered.
    waiting = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                               [this] { answerifasked(); });
  }
  void uninstall() {
    QObject::disconnect(waiting);
    consoleinput.reset();
  }

 private:
  // Reads only the log entries added since the last call and counts the questions among them. The
  // signal can come several times during one wait, so an answer is given only while asked is ahead
  // of answered.
  void answerifasked() {
    for (; heard < standins::said.size(); ++heard)
      if (isquestion(spokentext(standins::said[heard]))) ++asked;
    if (asked == answered) return;
    ++answered;
    // With the script used up, "n" still lets the game come to its end, so the test fails with a
    // message instead of hanging.
    std::string answer = "n";
    if (answers.empty())
      ADD_FAILURE() << "the game asked a question more than scripted";
    else
      answer = utf8tocp1250(answers.front()), answers.pop_front();
    // The answer is queued, not set here: the posted event wakes the loop that is about to sleep,
    // and the text arrives while the game waits for it. The lambda holds its own copy of the
    // answer, since it runs after this function has returned.
    QMetaObject::invokeMethod(qApp, [answer] { consolestate.pendinginput = answer; }, Qt::QueuedConnection);
  }

  QMetaObject::Connection waiting;
  // Index of the first entry of standins::said not looked at yet. It is right only while the log
  // grows, so install has to be called after the log has been emptied and before another game
  // starts.
  std::size_t heard = 0;
  int asked = 0, answered = 0, betsasked = 0;
};

// The game works on global state, so SetUp gives each test the same screen, console and voice, and
// TearDown puts back what the next test must not inherit. Tests call play, which runs a whole game
// and returns its log.
class Game : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sounds are off unless a test turns them on, which it has to do before play.
    settingsstate.zelkrasounds = false;
    settingsstate.sapi5 = true;
    standins::connectvoice();
    // Drops whatever connecting the voice has logged, so the first entry of a game is its
    // greeting.
    standins::take();
    consolestate.decimalseparator = '.';
    clearscreen();
    consolestate.screencursor.setcolumn(0);
    consolestate.screencursor.setrow(0);
    resetconsole();
    player.install();
  }
  void TearDown() override {
    // The player goes first, so that nothing handled by processmessages can make it answer once
    // more.
    player.uninstall();
    processmessages();
    freesoundobjects();
    rndsource.reset();
    speechstate.voice5.reset();
    settingsstate.sapi5 = false;
    consolestate.decimalseparator = 0;
    standins::take();
  }

  // Runs the game with the deck of this seed; returns what it said.
  strings play(std::uint32_t seed, std::deque<std::string> bets, std::deque<std::string> answers) {
    // The fixed clock is what makes a deck repeatable: the same seed and answers give the same
    // game. It stays in place after play returns, until TearDown resets rndsource, so the seed is
    // captured by value.
    rndsource.clock = [seed] { return seed; };
    player.bets = std::move(bets);
    player.answers = std::move(answers);
    // An exception is turned into a failure here, so the checks for leftovers still run and the
    // log is still emptied for whatever comes next.
    try {
      rungame();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    // Leftovers mean that the game asked less than the script expected; asking more is caught by
    // scriptedplayer. Together they pin down the number of bets and questions.
    EXPECT_TRUE(player.bets.empty()) << "bets left over";
    EXPECT_TRUE(player.answers.empty()) << "answers left over";
    strings out;
    // Each entry keeps its place, so indexes into the result match the order of events. Sound
    // entries pass unchanged, and words lose their tag and become UTF-8.
    for (const std::string& entry : standins::take())
      out.push_back(entry.rfind("sound:", 0) == 0 ? entry : spokentext(entry));
    return out;
  }

  // The device sounds on, over the null device; each sound the game asks for
  // is logged among its words as "sound:<what>" (see soundstate.trace).
  void soundson() {
    // copy_file fails when the target exists, so this can run once in a working directory, and a
    // test that calls soundson must not copy the file itself.
    std::filesystem::copy_file(testsupport::bindir() + "/sounds.dat", "sounds.dat");
    opensounddevice();
    loadwavebank();
    settingsstate.zelkrasounds = true;
    // Sounds go into the same log as the words, which is what lets a test check their order. They
    // do not disturb the player, since spokentext gives an empty string for them and that is no
    // question.
    soundstate.trace = [](const std::string& what) { standins::said.push_back("sound:" + what); };
  }

  scriptedplayer player;
};

// The screen in UTF-8, without the blanks that pad a written line.
strings screen() {
  strings out;
  for (const std::string& line : consolestate.screenlines) {
    std::string s = cp1250toutf8(line);
    // For a line of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole line is erased and compares equal to "".
    s.erase(s.find_last_not_of(' ') + 1);
    out.push_back(s);
  }
  return out;
}

// The entries from the n-th (from 1) one starting with from, through the
// first one after it starting with to.
strings segment(const strings& said, int n, const std::string& from, const std::string& to) {
  // An empty result means that fewer than n entries start with from. For example, 2 with "Ty máš "
  // begins at the money line of the second deal.
  std::size_t i = 0;
  // seen grows only on an entry that matches, because the second half of the condition is not
  // evaluated otherwise.
  for (int seen = 0; i < said.size(); ++i)
    if (said[i].rfind(from, 0) == 0 && ++seen == n) break;
  // The search for the end begins at the first entry itself, so an entry that matches both texts
  // gives a segment of one. When the end is not found, the segment runs to the last entry, which
  // the min below keeps in range.
  std::size_t j = i;
  while (j < said.size() && said[j].rfind(to, 0) != 0) ++j;
  if (i >= said.size()) return {};
  return strings(said.begin() + long(i), said.begin() + long(std::min(j + 1, said.size())));
}

// The sounds among the words with each falling sweep (21 tones of 10 ms each
// from 1600 down to 600 Hz) folded into "sound:sweep" and each run of clicks
// into "sound:clicks"; the numbers of the folded clicks go to clicks.
strings foldsounds(const strings& said, std::vector<long long>& clicks) {
  strings sweep;
  // From 1600 down to 600 in steps of 50 makes 1000 / 50 + 1 = 21 entries. The text has to match
  // the trace exactly, including the duration and the set.
  for (int hz = 1600; hz >= 600; hz -= 50) sweep.push_back("sound:tones " + std::to_string(hz) + " for 10 ms, set 1");
  const std::string click = "sound:click ";
  strings out;
  for (std::size_t i = 0; i < said.size();) {
    // The length is checked first, so that equal does not read past the end. A sweep with a tone
    // missing or changed is not folded: its tones stay in the result one by one and show up in the
    // comparison.
    if (said.size() - i >= sweep.size() && std::equal(sweep.begin(), sweep.end(), said.begin() + long(i))) {
      out.push_back("sound:sweep");
      i += sweep.size();
    } else if (said[i].rfind(click, 0) == 0) {
      out.push_back("sound:clicks");
      // Takes the whole run at once, and any word or other sound ends it. The numbers are added to
      // clicks, which is not emptied here, so the caller passes an empty vector.
      for (; i < said.size() && said[i].rfind(click, 0) == 0; ++i) clicks.push_back(std::stoll(said[i].substr(click.size())));
    } else {
      out.push_back(said[i++]);
    }
  }
  return out;
}

// The count includes "." and ".." and the descriptor of the listing itself, so it is only good for
// comparing two calls. It is 0 when the directory cannot be opened.
long openfiles() {
  long n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// Reads the status word by word and takes the number after "VmRSS:", the memory resident now, in
// kB. Without such a field the result is 0.
long residentkb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key)
    if (key == "VmRSS:") status >> kb;
  return kb;
}

}  // namespace

// Sets up the sounds by hand instead of with soundson, so they are played but not traced, and the
// log holds words only.
TEST_F(Game, OneDealToTheFarewellWithSound) {
  std::filesystem::copy_file(testsupport::bindir() + "/sounds.dat", "sounds.dat");
  opensounddevice();
  loadwavebank();
  settingsstate.zelkrasounds = true;
  // The computer holds 2 + 9 + 2 + 1 + 3; the player an ace, then a ten.
  strings said = play(1234, {"10"}, {"a", "n", "n"});
  freesoundobjects();

  // The greeting is cut where the 80 columns of the screen end, in the middle of a word. Two texts
  // printed one after the other without a line end share a line, as in the winner's sentence.
  const strings expected = {
      "Karetní hra Rada 21;;; Pokud si přeješ návod k této hře, nahraj do textového pro",
      "cesoru soubor s názvem DEVI21.DOC. Přeji příjemnou zábavu.",
      "Ty máš 100 dolarů, já mám 100 dolarů.",
      "O kolik dolarů budeme hrát?",
      "Dobrá, hrajeme tedy o 10 dolarů",
      "Teď chvíli počkej, míchám karty.",
      "Začínáme.",
      "Beru karty",
      "Hraješ.",
      "Dávám ti kartu.",
      "eso",
      "11",
      "Chceš ještě kartu?",
      "10",
      "21",
      "Chceš ještě kartu?",
      "Měl jsem 5 karet a 17 bodů.",
      "Vyhodnocení:",
      "Měl jsi očko 21, a tak jsi vítěz. 10 dolarů je tvých.",
      "Chceš pokračovat?",
      "Ty jsi ale zbabělec. Měl jsi 110 dolarů a já 90 dolarů.",
      "",
      "",
      "",
  };
  EXPECT_EQ(screen(), expected);
  // The texts fill rows 0 to 20, and the cursor waits at the start of the next one.
  EXPECT_EQ(consolestate.screencursor.getrow(), 21);
  // The 21 filled lines make 22 spoken entries: the greeting takes two lines but is spoken once,
  // while the winner's line and the farewell are each spoken in two parts.
  EXPECT_EQ(said.size(), 22u) << "each PRINT is spoken as printed";
  EXPECT_EQ(said.front(),
            "Karetní hra Rada 21;;; Pokud si přeješ návod k této hře, nahraj do textového procesoru soubor s "
            "názvem DEVI21.DOC. Přeji příjemnou zábavu.");
  EXPECT_EQ(said[17], "Měl jsi očko 21, a tak jsi vítěz. ");
  EXPECT_EQ(said[18], "10 dolarů je tvých.");
  EXPECT_EQ(testsupport::messages, strings{}) << "every wave was found";
  EXPECT_EQ(soundstate.lastsoundset, 3) << "the hand ends with a chord of wave set 3";
  EXPECT_EQ(soundstate.lastsoundduration, 1000);
}

// The first three answers take a card, stop, and go on to the next deal; the last three take a
// card, stop, and end the game.
TEST_F(Game, NextDealStartsAfreshWithTheMoneyCarriedOver) {
  // Deal 1 as above; deal 2: the computer 7 + 10, the player 7 + 10, a draw.
  const strings said = play(1234, {"10", "20"}, {"a", "n", "a", "a", "n", "n"});
  // The player's total starts again at 7, not at 21 + 7, and the computer's report counts 2 cards,
  // not 5 + 2. Both sides lose the bet in this draw, so 110 and 90 dollars become 90 and 70.
  const strings deal2 = {
      "Ty máš 110 dolarů, já mám 90 dolarů.",
      "O kolik dolarů budeme hrát?",
      "Dobrá, hrajeme tedy o 20 dolarů",
      "Teď chvíli počkej, míchám karty.",
      "Začínáme.",
      "Beru karty",
      "Hraješ.",
      "Dávám ti kartu.",
      "7",
      "7",
      "Chceš ještě kartu?",
      "10",
      "17",
      "Chceš ještě kartu?",
      "Měl jsem 2 karty a 17 bodů.",
      "Vyhodnocení:",
      "Oba jsme byli stejně vzdáleni od čísla 21 a oba jsme měli stejně karet. Obnos ",
      "20 dolarů se zabavuje ve prospěch státu.",
      "Chceš pokračovat?",
      "Ty jsi ale zbabělec. Měl jsi ",
      "90 dolarů a já 70 dolarů.",
  };
  EXPECT_EQ(segment(said, 2, "Ty máš ", "90 dolarů a já"), deal2);
}

namespace {

// The fixture of a table of cases: each row plays from its own fresh start.
template <class Row>
class GameRows : public Game, public ::testing::WithParamInterface<Row> {};

// One whole game with a bet of 10 dollars for each row of the evaluation. The seed fixes the cards
// and the answers decide how many of them the player takes.
struct OutcomeCase {
  // Names the case, and tells the test which one expects the line about passing 21.
  int row;
  std::uint32_t seed;
  std::deque<std::string> answers;  // for more cards, then "n" to go on
  // The line spoken just before the evaluation, with the computer's cards and points.
  const char* report;
  strings outcome;
  // The last entry of the game, with the player's money first and then the computer's.
  const char* money;
};
// Seed 0 serves three rows. The computer has 17 with three cards, 4 away from 21, and the player
// draws 9, 9 and 7. Stopping at 9 is 12 away and loses, row 1; 18 is 3 away and wins, row 2; 25 is
// also 4 away, with three cards too, which is the draw of row 9.
const OutcomeCase outcomecases[] = {
    {1, 0, {"n", "n"}, "Měl jsem 3 karty a 17 bodů.",
     {"Byl jsem blíže k číslu 21. Jsem vítěz. ", "10 dolarů je mých."}, "90 dolarů a já 110 dolarů."},
    {2, 0, {"a", "n", "n"}, "Měl jsem 3 karty a 17 bodů.",
     {"Byl jsi blíže k číslu 21, a proto jsi vítěz. ", "10 dolarů je tvých."}, "110 dolarů a já 90 dolarů."},
    {3, 2, {"a", "a", "a", "n", "n"}, "Měl jsem 3 karty a 17 bodů.",
     {"Byli jsme oba stejně vzdáleni od čísla 21, ale já jsem měl méně karet, a proto jsem vítěz. ",
      "10 dolarů je mých."},
     "90 dolarů a já 110 dolarů."},
    {4, 14, {"a", "a", "n", "n"}, "Měl jsem 4 karty a 20 bodů.",
     {"Oba jsme byli stejně vzdáleni od čísla 21, ale ty jsi měl méně karet, a proto ", "10 dolarů je tvých."},
     "110 dolarů a já 90 dolarů."},
    {5, 283, {"a", "n", "n"}, "Měl jsem 3 karty a 21 bodů.",
     {"Oba máme očko, ale ty máš méně karet, a tak jsi vítěz. 10 dolarů je tvých."},
     "110 dolarů a já 90 dolarů."},
    {6, 28, {"a", "a", "a", "n", "n"}, "Měl jsem 2 karty a 21 bodů.",
     {"Oba máme očko 21, ale já mám méně karet, a tak jsem vítěz. ", "10 dolarů je mých."},
     "90 dolarů a já 110 dolarů."},
    {7, 12, {"n", "n"}, "Měl jsem 2 karty a 21 bodů.",
     {"Mám přesný počet bodů 21, takže jsem vítěz. ", "10 dolarů je mých."}, "90 dolarů a já 110 dolarů."},
    {8, 4, {"a", "a", "a", "a", "a", "n", "n"}, "Měl jsem 2 karty a 16 bodů.",
     {"Měl jsi očko 21, a tak jsi vítěz. ", "10 dolarů je tvých."}, "110 dolarů a já 90 dolarů."},
    // The player passes 21 on the third card and is not asked again.
    {9, 0, {"a", "a", "n"}, "Měl jsem 3 karty a 17 bodů.",
     {"Oba jsme byli stejně vzdáleni od čísla 21 a oba jsme měli stejně karet. Obnos ",
      "10 dolarů se zabavuje ve prospěch státu."},
     "90 dolarů a já 90 dolarů."},
    {10, 36, {"a", "a", "a", "n", "n"}, "Měl jsem 4 karty a 21 bodů.",
     {"Oba jsme měli očko 21 a oba jsme měli stejně karet. Obnos ", "10 dolarů se zabavuje ve prospěch státu."},
     "90 dolarů a já 90 dolarů."},
};
using GameOutcome = GameRows<OutcomeCase>;

}  // namespace

TEST_P(GameOutcome, EveryOutcomeRowWithItsMoney) {
  const OutcomeCase& c = GetParam();
  const strings said = play(c.seed, {"10"}, c.answers);
  strings evaluation = segment(said, 1, "Vyhodnocení:", "Chceš pokračovat?");
  // The heading and the question around the outcome are cut off below, which needs at least two
  // entries. It also proves that the heading was spoken, so the search for it finds something.
  ASSERT_GE(evaluation.size(), 2u);
  EXPECT_EQ(strings(evaluation.begin() + 1, evaluation.end() - 1), c.outcome);
  auto report = std::find(said.begin(), said.end(), "Vyhodnocení:");
  // The report is read from the entry before the heading, so the heading must not be the first
  // one.
  ASSERT_NE(report, said.begin());
  EXPECT_EQ(*(report - 1), c.report);
  EXPECT_EQ(said.back(), c.money);
  // Passing 21 adds a line of its own before the report, outside the segment compared above, so it
  // is checked separately for every row.
  bool bust = std::find(said.begin(), said.end(), "Přehnal jsi to.") != said.end();
  EXPECT_EQ(bust, c.row == 9);
}
INSTANTIATE_TEST_SUITE_P(Game, GameOutcome, ::testing::ValuesIn(outcomecases),
                         casename::by([](const OutcomeCase& c) { return "row " + std::to_string(c.row); }));

namespace {

// The player's first card shows where the computer stopped: one card more or fewer for the
// computer would give the player a different card of the same deck.
struct DrawCase {
  std::uint32_t seed;
  const char* report;
  const char* playerscard;  // the card after the computer's last one
  // The player's total after that single card: "dáma" counts 2 and "eso" 11.
  const char* total;
};
// The limit lies between 14 and 15. In the first row 15 is enough. In the second, 14 takes another
// card, a 3, and ends at 17; in the last, the first five cards make 14 and the sixth makes 17.
const DrawCase drawcases[] = {
    {1, "Měl jsem 2 karty a 15 bodů.", "dáma", "2"},      // 7 + 8 stops at 15
    {11, "Měl jsem 4 karty a 17 bodů.", "eso", "11"},     // 9 + 3 + 2 = 14 draws again
    {24, "Měl jsem 6 karet a 17 bodů.", "dáma", "2"},     // 1 + 7 + 1 + 3 + 2 + 3
};
using GameComputerDraws = GameRows<DrawCase>;

}  // namespace

TEST_P(GameComputerDraws, TheComputerDrawsUpTo15) {
  const DrawCase& c = GetParam();
  // Both answers are "n", so the player has one card and the game ends after one deal.
  const strings said = play(c.seed, {"5"}, {"n", "n"});
  const strings hand = segment(said, 1, "Dávám ti kartu.", "Chceš ještě kartu?");
  EXPECT_EQ(hand, (strings{"Dávám ti kartu.", c.playerscard, c.total, "Chceš ještě kartu?"}));
  EXPECT_NE(std::find(said.begin(), said.end(), c.report), said.end());
}
INSTANTIATE_TEST_SUITE_P(Game, GameComputerDraws, ::testing::ValuesIn(drawcases),
                         casename::by([](const DrawCase& c) { return "seed " + std::to_string(c.seed); }));

namespace {

// With the whole of both sides' money on one deal, at least one side ends with nothing, and the
// farewell depends on which side that is and on whether the player wants to go on.
struct FarewellCase {
  std::uint32_t seed;
  std::deque<std::string> answers;
  const char* farewell;
};
// All 100 dollars on a deal of seed 0: one card loses, two win, three
// pass 21 into a draw where both sides lose the bet. The coward's farewell,
// with the money, ends the other tests.
const FarewellCase farewellcases[] = {
    {0, {"n", "a"},
     "Můžeš mi říci, s čím bys chtěl pokračovat, když nemáš ani vindru? V této hře jsi prostě poražen. "
     "Chichichichichi."},
    {0, {"a", "n", "a"},
     "A nevíš tak náhodou, s čím mám hrát, když jsi mě o všechno obral? V této hře jsi zvítězil na plné "
     "čáře."},
    {0, {"a", "a", "a"},
     "Musím tě bohužel sklamat. Ani jeden z nás už nemá, s čím by si mohl zahrát. Tato hra se končí bez "
     "vítězů a poražených."},
    {0, {"a", "n", "n"}, "Máš pravdu. Vždyť bych bez toho neměl s čím hrát. Jsem poražen."},
    {0, {"n", "n"}, "Teď jsi se rozhodl správně. Nemáš totiž ani dolar a s takovýma já nehraju."},
    {0, {"a", "a", "N"}, "Máš pravdu. Oba nemáme ani jediný dolar a s prázdnou kapsou se špatně hraje."},
};
using GameFarewell = GameRows<FarewellCase>;

// A farewell's row is named by its answers: "a n a" is answers_a_n_a.
std::string answersname(const FarewellCase& c) {
  std::string name = "answers";
  for (const std::string& answer : c.answers) name += " " + answer;
  return name;
}

}  // namespace

TEST_P(GameFarewell, EveryFarewell) {
  const FarewellCase& c = GetParam();
  const strings said = play(c.seed, {"100"}, c.answers);
  ASSERT_GE(said.size(), 2u);
  // The question is asked even when nobody could pay for another deal; the money is looked at
  // after the answer.
  EXPECT_EQ(said[said.size() - 2], "Chceš pokračovat?");
  EXPECT_EQ(said.back(), c.farewell);
  // One accepted bet also shows that "a" did not start a second deal with no money left.
  EXPECT_EQ(std::count(said.begin(), said.end(), "Dobrá, hrajeme tedy o 100 dolarů"), 1)
      << "all the player's money is a bet";
}
INSTANTIATE_TEST_SUITE_P(Game, GameFarewell, ::testing::ValuesIn(farewellcases), casename::by(answersname));

// The money line opens a deal and is not repeated after a refused bet; the segments below, which
// start with it, would show a second one.
TEST_F(Game, RefusedBetsAreAskedAgainWithoutTheMoneyLine) {
  const std::string question = "O kolik dolarů budeme hrát?";
  const std::string zero = "Proč bys chtěl vsadit 0 dolarů? O co bychom hráli?";
  const std::string playerhas = "Tolik nemůžeš vsadit z jednoho důvodu. Máš jen ";
  // Seed 0: one card loses 7, two cards win 7; then a second deal.
  strings said = play(0, {"0", "", "0.5", "-0.5", "-5", "150", "abc", "7.9", "100", "1"}, {"n", "a", "n", "n"});
  // After "Prosím přepiš" the next bet is read without the question being spoken again, unlike
  // after the other refusals.
  const strings deal1 = {
      "Ty máš 100 dolarů, já mám 100 dolarů.",
      question, zero,
      question, zero,
      question, zero,
      question, zero,
      question, "Co to píšeš za blbosti. Můžeš psát pouze kladná čísla.",
      question, playerhas, "100 dolarů.",
      question, "Prosím přepiš",
      "Dobrá, hrajeme tedy o 7 dolarů",
  };
  EXPECT_EQ(segment(said, 1, "Ty máš ", "Dobrá"), deal1);
  const strings deal2 = {
      "Ty máš 93 dolarů, já mám 107 dolarů.",
      question, playerhas, "93 dolarů.",
      question,
      "Dobrá, hrajeme tedy o 1 dolarů",
  };
  EXPECT_EQ(segment(said, 2, "Ty máš ", "Dobrá"), deal2);
}

TEST_F(Game, BetsAboveEitherSidesMoneyAreAskedAgainWithThatMoney) {
  const std::string question = "O kolik dolarů budeme hrát?";
  const std::string playerhas = "Tolik nemůžeš vsadit z jednoho důvodu. Máš jen ";
  // Seed 0: two cards win 7; in the second deal the computer has 93.
  const strings said = play(0, {"7", "100", "200", "1"}, {"a", "n", "a", "n", "n"});
  const strings computerhas = {
      "Ty máš 107 dolarů, já mám 93 dolarů.",
      question, "Nemohu s tebou hrát o takovou sumu, protože mám jen ", "93 dolarů.",
      question, playerhas, "107 dolarů.",
      question,
      "Dobrá, hrajeme tedy o 1 dolarů",
  };
  EXPECT_EQ(segment(said, 2, "Ty máš ", "Dobrá"), computerhas);
}

// Compares the complete log, so a sound that is missing, doubled or moved past a word fails the
// test. The player's totals are 9, 18 and 25; passing 21 has its own sound and words before the
// chord that ends the hand.
TEST_F(Game, SoundsInTheirPlacesAmongTheWords) {
  soundson();
  // Seed 0: the computer takes three cards; the player's third passes 21.
  const strings said = play(0, {"10"}, {"a", "a", "n"});
  std::vector<long long> clicks;
  const strings expected = {
      "Karetní hra Rada 21;;; Pokud si přeješ návod k této hře, nahraj do textového procesoru soubor s "
      "názvem DEVI21.DOC. Přeji příjemnou zábavu.",
      "sound:tones 1000 for 100 ms, set 1",
      "Ty máš 100 dolarů, já mám 100 dolarů.",
      "O kolik dolarů budeme hrát?",
      "Dobrá, hrajeme tedy o 10 dolarů",
      "Teď chvíli počkej, míchám karty.",
      "sound:clicks",
      "Začínáme.",
      "Beru karty",
      "sound:sweep", "sound:sweep", "sound:sweep",  // the computer's three cards, unspoken
      "Hraješ.",
      "Dávám ti kartu.",
      "sound:sweep", "9", "9",
      "Chceš ještě kartu?",
      "sound:sweep", "9", "18",
      "Chceš ještě kartu?",
      "sound:sweep", "7", "25",
      "sound:tones 400 404 406 410 for 1000 ms, set 3",
      "Přehnal jsi to.",
      "sound:tones 263 328 391 for 1000 ms, set 3",
      "Měl jsem 3 karty a 17 bodů.",
      "Vyhodnocení:",
      "Oba jsme byli stejně vzdáleni od čísla 21 a oba jsme měli stejně karet. Obnos ",
      "10 dolarů se zabavuje ve prospěch státu.",
      "Chceš pokračovat?",
      "Ty jsi ale zbabělec. Měl jsi ",
      "90 dolarů a já 90 dolarů.",
  };
  // This call also fills clicks, so the checks of the clicks have to come after it.
  EXPECT_EQ(foldsounds(said, clicks), expected);
  // The deck has 32 cards, and a draw that hits a card already placed clicks as well and is
  // repeated, so a full shuffle needs more clicks than cards.
  EXPECT_GT(clicks.size(), 32u) << "a click for each draw of the shuffle, also of a card already placed";
  for (long long n : clicks) EXPECT_TRUE(n >= 1 && n <= 16) << "click " << n;
  EXPECT_EQ(testsupport::messages, strings{}) << "every wave was found";
}

namespace {

// Answers close to the accepted one, "a", which the game has to take as a refusal.
struct NotYesCase {
  const char* name;
  const char* answer;
};
const NotYesCase notyescases[] = {{"capital A", "A"}, {"a space", " "}};
using GameNotYes = GameRows<NotYesCase>;

}  // namespace

// The same answer is given to both questions, so one game checks the offer of a card and the offer
// of another deal.
TEST_P(GameNotYes, OnlyASmallAIsYes) {
  const std::string answer = GetParam().answer;
  // Seed 0: after the first card the hand ends, and the game after it.
  const strings said = play(0, {"10"}, {answer, answer});
  // The player holds a single 9 when the computer reports, so the answer has not brought a second
  // card.
  EXPECT_EQ(segment(said, 1, "Dávám ti kartu.", "Měl jsem "),
            (strings{"Dávám ti kartu.", "9", "9", "Chceš ještě kartu?", "Měl jsem 3 karty a 17 bodů."}))
      << "no more cards";
  // The last three entries are taken from the end, which needs at least three. The player's 9
  // loses to 17, so the money is 90 to 110.
  ASSERT_GE(said.size(), 3u);
  EXPECT_EQ(strings(said.end() - 3, said.end()),
            (strings{"Chceš pokračovat?", "Ty jsi ale zbabělec. Měl jsi ", "90 dolarů a já 110 dolarů."}))
      << "no next deal";
}
INSTANTIATE_TEST_SUITE_P(Game, GameNotYes, ::testing::ValuesIn(notyescases),
                         casename::by([](const NotYesCase& c) { return c.name; }));

namespace {

using GameShuffle = GameRows<std::uint32_t>;

}  // namespace

TEST_P(GameShuffle, DealsFourOfEachCardAndClicksAtEveryDraw) {
  soundson();
  std::vector<strings> decks;
  // The hook receives the card names of each finished shuffle in Windows-1250, in the order in
  // which they will be dealt.
  gametrace.shuffled = [&decks](const strings& deck) { decks.push_back(deck); };
  const strings said = play(GetParam(), {"10"}, {"n", "n"});
  // Stops the test when there is no deck, since decks[0] is read next.
  ASSERT_EQ(decks.size(), 1u) << "one shuffle for the one deal";
  strings deck;
  std::map<std::string, int> counts;
  // The converted name is stored first and then counted, so the counts have UTF-8 keys like the
  // map they are compared with.
  for (const std::string& name : decks[0]) deck.push_back(cp1250toutf8(name)), ++counts[deck.back()];
  EXPECT_EQ(deck.size(), 32u);
  // Eight names four times make the 32 cards. Comparing the whole maps also rejects a name that
  // does not belong to the deck.
  EXPECT_EQ(counts, (std::map<std::string, int>{
                        {"7", 4}, {"8", 4}, {"9", 4}, {"10", 4}, {"kluk", 4}, {"dáma", 4}, {"král", 4}, {"eso", 4}}));

  std::vector<long long> clicks;
  const strings folded = foldsounds(said, clicks);
  // One run means that nothing is spoken or played between the draws of a shuffle.
  EXPECT_EQ(std::count(folded.begin(), folded.end(), "sound:clicks"), 1);
  EXPECT_GT(clicks.size(), 32u) << "a card drawn again clicks too";

  // The deck shown is the one dealt: the player's card follows the computer's.
  const std::string ihad = "Měl jsem ";
  auto report = std::find_if(said.begin(), said.end(), [&ihad](const std::string& s) { return s.rfind(ihad, 0) == 0; });
  ASSERT_NE(report, said.end());
  // stoul reads the number and stops at the blank: "3 karty" gives 3. There is a number to read
  // because the computer draws below 15 and an ace counts 11, so it has at least two cards; a
  // single card would be reported in words.
  const std::size_t computercards = std::stoul(report->substr(ihad.size()));
  // Taken from the folded log, where the entry after the heading is one sweep and the card's name
  // is at index 2. In the log as recorded, 21 tones would stand between them.
  const strings hand = segment(folded, 1, "Dávám ti kartu.", "Chceš ještě kartu?");
  ASSERT_GE(hand.size(), 3u);
  ASSERT_LT(computercards, deck.size());
  // The computer took the cards from index 0, so its count is the index of the player's first
  // card: with three cards for the computer, that is deck[3].
  EXPECT_EQ(hand[2], deck[computercards]);
}
INSTANTIATE_TEST_SUITE_P(Game, GameShuffle, ::testing::Values(0u, 1u, 1234u, 4242u, 99999u),
                         casename::by([](std::uint32_t seed) { return "seed " + std::to_string(seed); }));

// Measures the process at two equal points of one long game. Bets of 1 dollar move at most 20 of
// the 100 dollars, so neither side runs out before the twentieth hand.
TEST_F(Game, TwentyHandsLeaveNoFilesOrMemoryBehind) {
  long files2 = 0, files20 = 0, kb2 = 0, kb20 = 0;
  // At the second bet one hand is over, and what is set up once and then kept is already there; it
  // would look like a leak if the measuring began at the first bet.
  player.onbet = [&](int n) {
    if (n == 2) files2 = openfiles(), kb2 = residentkb();
    if (n == 20) files20 = openfiles(), kb20 = residentkb();
  };
  std::deque<std::string> bets(20, "1"), answers;
  for (int hand = 1; hand <= 20; ++hand) {
    answers.push_back("n");                     // no more cards: one card never passes 21
    answers.push_back(hand < 20 ? "a" : "n");   // go on
  }
  const strings said = play(4242, bets, answers);
  EXPECT_EQ(std::count(said.begin(), said.end(), "Vyhodnocení:"), 20);
  // Without this, a listing that cannot be opened would give 0 both times and pass the comparison
  // below.
  EXPECT_GT(files2, 0);
  EXPECT_EQ(files20, files2);
  // Some growth is allowed, since the allocator and the log of spoken texts take memory too; files
  // must match exactly.
  EXPECT_LT(kb20 - kb2, 1024) << "kB of memory taken in 18 hands";
}

// Calls the evaluation directly, with hands that would need a particular deck in a played game.
TEST(Evaluation, FirstRowThatHolds) {
  struct Case {
    const char* name;
    double computerpoints, computercards, playerpoints, playercards;
    int row;
  };
  // Being nearer counts even above 21: 22 is 1 away and beats 19, which is 2 away. An exact 21 has
  // its own rows and comes before the rule of the nearer side: 21 against 15 is 0 against 6 away,
  // yet gives row 8 and not row 2.
  const Case cases[] = {
      {"computer nearer", 19, 3, 17, 2, 1},
      {"player over 21 but nearer", 19, 3, 22, 3, 2},
      {"computer over 21, player nearer", 23, 3, 20, 2, 2},
      {"equal distance, computer fewer cards", 17, 3, 25, 4, 3},
      {"equal distance, player fewer cards", 22, 4, 20, 3, 4},
      {"both 21, player fewer cards: one sentence", 21, 3, 21, 2, 5},
      {"both 21, computer fewer cards", 21, 2, 21, 4, 6},
      {"computer 21 against 20", 21, 2, 20, 3, 7},
      {"player 21 against 15 is row 8, not 2", 15, 2, 21, 3, 8},
      {"equal distance and cards", 22, 3, 20, 3, 9},
      {"both 21 with equal cards", 21, 3, 21, 3, 10},
  };
  for (const Case& c : cases) {
    // The function takes the distances as well as the points. The absolute value puts 17 and 25
    // equally far from 21, so the number of cards decides between them.
    const double cd = std::abs(21 - c.computerpoints), pd = std::abs(21 - c.playerpoints);
    EXPECT_EQ(dealoutcome(cd, pd, c.computerpoints, c.playerpoints, c.computercards, c.playercards), c.row)
        << c.name;
  }
}

namespace {

// The numbers of a line, in their order.
strings numbersin(const std::string& line) {
  strings out;
  // Only runs of digits count: "DEVI21" gives 21, and a number said in words gives nothing.
  const std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

// A game to be played in three languages. The Czech run is the pattern for the other two, so a
// case needs no expected texts.
struct TranslatedCase {
  const char* name;
  std::uint32_t seed;
  std::deque<std::string> bets;
  std::deque<std::string> answers;  // in Czech: "a" is yes
  bool sounds = false;              // with the device's sounds (each takes its time)
};
// Between them every text of the game: each outcome row, each farewell,
// each refusal of a bet, a second deal.
const TranslatedCase translatedcases[] = {
    {"row 1", 0, {"10"}, {"n", "n"}},
    {"row 2", 0, {"10"}, {"a", "n", "n"}},
    {"row 3", 2, {"10"}, {"a", "a", "a", "n", "n"}},
    {"row 4", 14, {"10"}, {"a", "a", "n", "n"}},
    {"row 5", 283, {"10"}, {"a", "n", "n"}},
    {"row 6", 28, {"10"}, {"a", "a", "a", "n", "n"}},
    {"row 7", 12, {"10"}, {"n", "n"}},
    {"row 8", 4, {"10"}, {"a", "a", "a", "a", "a", "n", "n"}},
    {"row 9 after passing 21", 0, {"10"}, {"a", "a", "n"}, true},
    {"row 10", 36, {"10"}, {"a", "a", "a", "n", "n"}},
    {"farewell 1", 0, {"100"}, {"n", "a"}},
    {"farewell 2", 0, {"100"}, {"a", "n", "a"}},
    {"farewell 3", 0, {"100"}, {"a", "a", "a"}},
    {"farewell 5", 0, {"100"}, {"a", "n", "n"}},
    {"farewell 6", 0, {"100"}, {"n", "n"}},
    {"farewell 7", 0, {"100"}, {"a", "a", "N"}},
    {"refused bets", 0, {"0", "", "0.5", "-5", "150", "abc", "7.9", "100", "1"}, {"n", "a", "n", "n"}},
    {"the computer's money", 0, {"7", "100", "200", "1"}, {"a", "n", "a", "n", "n"}},
    {"two deals", 1234, {"10", "20"}, {"a", "n", "a", "a", "n", "n"}, true},
    {"five cards, a card and a point", 24, {"1"}, {"n", "n"}},
};

// What differs between the translated runs: the setting that picks the texts and the key that
// means yes.
struct Language {
  const char* name;
  int base;
  const char* yes;
  std::set<std::string> sharedwords;  // lines the language says as the Czech game does
};
const Language english{"English", 2000, "y", {}};
// These two card names are spelled alike in both languages, so finding them in the Czech log is no
// sign of a missing translation.
const Language slovak{"Slovak", 3000, "a", {"dáma", "eso"}};

using GameTranslated = GameRows<TranslatedCase>;

}  // namespace

// Each scripted game is played in Czech (the default setting) and then in
// English and Slovak with the same deck and answers: the same lines, sounds
// and numbers in the same order, and nothing left in Czech.
TEST_P(GameTranslated, SameGameInEnglishAndSlovak) {
  const TranslatedCase& c = GetParam();
  if (c.sounds) soundson();
  // The Czech game comes first, while the settings still have their defaults; its log is what the
  // translated ones are compared with.
  const strings czech = play(c.seed, c.bets, c.answers);
  ASSERT_FALSE(czech.empty());
  const std::set<std::string> czechlines(czech.begin(), czech.end());
  for (const Language& l : {english, slovak}) {
    SCOPED_TRACE(l.name);
    settingsstate.gamelanguage = interfacegame;
    settingsstate.langbase = l.base;
    std::deque<std::string> answers;
    // Only "a" is replaced by the language's own key. The refusals "n" and "N" stay, as they mean
    // no in each of the games.
    for (const std::string& a : c.answers) answers.push_back(a == "a" ? l.yes : a);
    // The last play emptied the log, so the player has to start reading from its beginning; with
    // the old position it would miss the questions and the game would wait for an answer.
    player.install();
    const strings said = play(c.seed, c.bets, answers);
    // The settings go back right after the game, before the checks, because a failed ASSERT leaves
    // the function at once and would leave the language set.
    settingsstate.gamelanguage = czechgame;
    settingsstate.langbase = 1000;

    // The loop uses one index for both logs, so a different length ends the test here.
    ASSERT_EQ(said.size(), czech.size()) << "the same lines and sounds";
    for (std::size_t i = 0; i < said.size(); ++i) {
      if (czech[i].rfind("sound:", 0) == 0) {
        EXPECT_EQ(said[i], czech[i]) << "step " << i;
        continue;
      }
      // The greeting's file name is gone: it points to How to play.
      if (i > 0) {
        EXPECT_EQ(numbersin(said[i]), numbersin(czech[i])) << "step " << i << ": " << said[i];
      }
      // Slovak and English do not use these letters, so this finds a Czech word inside a line that
      // is otherwise translated; the comparison of whole lines below would miss it.
      for (const char* letter : {"ě", "ř", "ů", "Ě", "Ř", "Ů"})
        EXPECT_EQ(said[i].find(letter), std::string::npos) << "a Czech letter: " << said[i];
      // Card names such as "7" and the totals are bare digits in each language, so they are left
      // out of the search for Czech lines.
      const bool number = !said[i].empty() && said[i].find_first_not_of("0123456789") == std::string::npos;
      if (!number && !l.sharedwords.count(said[i])) {
        EXPECT_EQ(czechlines.count(said[i]), 0u) << "a Czech line: " << said[i];
      }
    }
    // The first of each question tells the key for yes; the later ones do not.
    const std::string hint = l.base == 2000 ? " Press y for yes." : " Pre áno stlač a.";
    for (const std::string question : {l.base == 2000 ? "Do you want another card?" : "Chceš ešte kartu?",
                                       l.base == 2000 ? "Do you want to go on?" : "Chceš pokračovať?"}) {
      // Counts the question with and without the hint, because only the beginning is compared.
      const long asked = std::count_if(said.begin(), said.end(),
                                       [&](const std::string& s) { return s.rfind(question, 0) == 0; });
      if (asked == 0) continue;
      // The hint must come once in a game for each question. With three offers of a card, one has
      // the hint and asked - 1 = 2 are plain, so no third wording can slip in.
      EXPECT_EQ(std::count(said.begin(), said.end(), question + hint), 1) << question;
      EXPECT_EQ(std::count(said.begin(), said.end(), question), asked - 1) << question;
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Game, GameTranslated, ::testing::ValuesIn(translatedcases),
                         casename::by([](const TranslatedCase& c) { return std::string(c.name); }));

// Spells out one English game in full, where the comparison with the Czech one would accept any
// text with the right numbers.
TEST_F(Game, TranslatedGamesSpeakTheirOwnWords) {
  settingsstate.gamelanguage = interfacegame;
  settingsstate.langbase = 2000;
  const strings english = play(1234, {"10"}, {"y", "n", "n"});
  const strings expected = {
      "Card game Rada 21;;; If you want the rules of this game, choose How to play in the Help menu. Have fun.",
      "You have 100 dollars, I have 100 dollars.",
      "How many dollars shall we play for?",
      "All right, we'll play for 10 dollars",
      "Now wait a moment, I am shuffling the cards.",
      "Let's begin.",
      "I am taking cards",
      "Your turn.",
      "I am giving you a card.",
      "ace",
      "11",
      "Do you want another card? Press y for yes.",
      "10",
      "21",
      "Do you want another card?",
      "I had 5 cards and 17 points.",
      "Evaluation:",
      "You had 21, so you are the winner. ",
      "10 dollars are yours.",
      "Do you want to go on? Press y for yes.",
      "What a coward you are. You had ",
      "110 dollars and I had 90 dollars.",
  };
  EXPECT_EQ(english, expected);

  // Between two games in one test the player is installed again, so that it reads the new log from
  // its first entry.
  player.install();
  settingsstate.langbase = 3000;
  // A bet of 1 dollar brings out the singular forms, which the 10 dollars above do not reach. The
  // game has the same steps as the Czech one with this seed: entry 3 accepts the bet, 15 is the
  // computer's report and 18 the winnings.
  const strings slovak = play(1234, {"1"}, {"a", "n", "n"});
  EXPECT_EQ(slovak[3], "Dobre, hráme teda o 1 dolár");
  EXPECT_EQ(slovak[15], "Mal som 5 kariet a 17 bodov.");
  EXPECT_EQ(slovak[18], "1 dolár je tvoj.");
  EXPECT_EQ(slovak.back(), "101 dolárov a ja 99 dolárov.");
}

// Asking for the game in the interface language has to end in the Czech texts here, not in empty
// ones. The bet question and the farewell with its money show that the whole game was played.
TEST_F(Game, AnInterfaceWithoutATranslatedGameGetsTheCzechOne) {
  // Czech, or a language base without texts: the game as the notetaker's.
  for (int base : {1000, 4000}) {
    settingsstate.gamelanguage = interfacegame;
    settingsstate.langbase = base;
    player.install();
    const strings said = play(0, {"10"}, {"n", "n"});
    ASSERT_GE(said.size(), 3u);
    EXPECT_EQ(said[2], "O kolik dolarů budeme hrát?") << base;
    EXPECT_EQ(said.back(), "90 dolarů a já 110 dolarů.") << base;
  }
}

TEST(GameCounts, PluralFormsFrom0To25) {
  // The form each number takes, by the number: Czech and Slovak have a form
  // for 1, one for 2 to 4 and one for the rest; English one for 1 and one
  // for the rest.
  auto form = [](int n, const char* one, const char* few, const char* many) {
    // The test for 1 comes first, then 2 to 4, and the rest includes 0. So 3 takes few, while 22
    // to 24 take many: the form does not follow the last digit.
    return std::to_string(n) + (n == 1 ? one : n >= 2 && n <= 4 ? few : many);
  };
  // Going up to 25 covers 21 to 25, where a rule based on the last digit would give other forms.
  for (int n = 0; n <= 25; ++n) {
    SCOPED_TRACE(n);
    auto said = [n](int base, gamecount what) { return cp1250toutf8(gamecounted(base, what, n)); };
    // English has one plural, so few and many get the same text.
    EXPECT_EQ(said(2000, gamecount::money), form(n, " dollar", " dollars", " dollars"));
    EXPECT_EQ(said(2000, gamecount::cards), form(n, " card", " cards", " cards"));
    EXPECT_EQ(said(2000, gamecount::points), form(n, " point", " points", " points"));
    EXPECT_EQ(said(2000, gamecount::mine), form(n, " dollar is mine.", " dollars are mine.", " dollars are mine."));
    EXPECT_EQ(said(2000, gamecount::yours),
              form(n, " dollar is yours.", " dollars are yours.", " dollars are yours."));
    EXPECT_EQ(said(2000, gamecount::forfeit),
              form(n, " dollar is forfeited to the state.", " dollars is forfeited to the state.",
                   " dollars is forfeited to the state."));
    EXPECT_EQ(said(3000, gamecount::money), form(n, " dolár", " doláre", " dolárov"));
    EXPECT_EQ(said(3000, gamecount::cards), form(n, " kartu", " karty", " kariet"));
    EXPECT_EQ(said(3000, gamecount::points), form(n, " bod", " body", " bodov"));
    EXPECT_EQ(said(3000, gamecount::mine), form(n, " dolár je môj.", " doláre sú moje.", " dolárov je mojich."));
    EXPECT_EQ(said(3000, gamecount::yours),
              form(n, " dolár je tvoj.", " doláre sú tvoje.", " dolárov je tvojich."));
    EXPECT_EQ(said(3000, gamecount::forfeit),
              form(n, " dolára sa zabavuje v prospech štátu.", " dolárov sa zabavuje v prospech štátu.",
                   " dolárov sa zabavuje v prospech štátu."));
    // The Czech game as the notetaker says it: "dolarů" whatever the number,
    // one card as words.
    EXPECT_EQ(said(1000, gamecount::money), std::to_string(n) + " dolarů");
    // For 1 the whole phrase replaces the number, which form cannot do since it puts the number
    // first; its empty text for one is not reached.
    EXPECT_EQ(said(1000, gamecount::cards), n == 1 ? "jednu kartu" : form(n, "", " karty", " karet"));
    EXPECT_EQ(said(1000, gamecount::points), std::to_string(n) + " bodů");
    EXPECT_EQ(said(1000, gamecount::forfeit), std::to_string(n) + " dolarů se zabavuje ve prospěch státu.");
  }
}

// The language of the rules follows the interface, but the key they name has to be the one the
// game accepts, so the two settings are tried together.
TEST(GameRules, AScreenOfRulesInEachInterfaceLanguage) {
  struct Case {
    int base, gamelanguage;
    const char* yes;          // a sentence that names the key for yes
    const char* czechnote;    // "" when the reader's game speaks the reader's language
  };
  // In the fourth row the rules are English and the game Czech, so they name "a" and not "y" and
  // add a note about the language. The Slovak rows name the same key either way, and only the note
  // tells them apart.
  const Case cases[] = {
      {1000, czechgame, "Pro ano stiskni a,", ""},
      {2000, interfacegame, "Press y for yes;", ""},
      {3000, interfacegame, "Pre áno stlač a,", ""},
      {2000, czechgame, "Press a for yes;", "This game speaks Czech"},
      {3000, czechgame, "Pre áno stlač a,", "Táto hra hovorí po česky"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + (c.gamelanguage == czechgame ? " with the Czech game" : ""));
    settingsstate.gamelanguage = c.gamelanguage;
    settingsstate.langbase = c.base;
    // The base is passed in, but the choice of the game's language is read from the settings, so
    // both have to be set before the call.
    const strings lines = gamerules(c.base);
    EXPECT_GE(lines.size(), 8u);
    EXPECT_LE(lines.size(), 24u) << "one screen";
    std::string text;
    for (const std::string& line : lines) {
      // The lines are in Windows-1250 with one byte for each character, so the size in bytes is
      // the width in columns.
      EXPECT_LE(line.size(), 80u) << cp1250toutf8(line);
      // The conversion writes '?' for a character the code page does not have. For this check to
      // work, the rules themselves must not contain a question mark.
      EXPECT_EQ(line.find('?'), std::string::npos) << "a character without a byte: " << cp1250toutf8(line);
      // The lines are joined with a blank, so a sentence broken between two lines is still found.
      text += cp1250toutf8(line) + " ";
    }
    EXPECT_NE(text.find(c.yes), std::string::npos) << text;
    // Works both ways: a note has to be there when the row has one, and neither of them may appear
    // when it has none.
    EXPECT_EQ(text.find("This game speaks Czech") != std::string::npos ||
                  text.find("Táto hra hovorí po česky") != std::string::npos,
              *c.czechnote != 0)
        << text;
    // Numbers that have to appear somewhere in the rules whatever the language, such as the 32
    // cards, the 100 dollars at the start and the computer's limit of 15.
    for (const char* fact : {"32", "100", "15", "21", "11"}) EXPECT_NE(text.find(fact), std::string::npos) << fact;
  }
  // This test has no fixture to clean up after it, so it resets the settings itself.
  settingsstate.reset();
}
