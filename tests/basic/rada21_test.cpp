// The card game written in BASIC (data/rada21.bas) against the built-in
// one: both are played with the same seed and the same player, and what the
// player gets must be the same entry for entry: every word said, every
// sound asked for in its place among them, and the screen each time the
// player is asked something and at the end.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "base/settings.h"
#include "basic/program.h"
#include "console/input.h"
#include "console/memory.h"
#include "console/screen.h"
#include "formats/cp1250.h"
#include "game/game.h"
#include "sound/sound.h"
#include "speech/speechfront.h"
#include "support/standins.h"
#include "support/testsupport.h"
#include "ui/ui.h"

namespace {

using strings = std::vector<std::string>;

std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The screen as one entry of the log, in the screen's code page as the
// spoken entries are.
std::string screenentry() {
  std::string out = "screen:";
  std::size_t used = consolestate.screenlines.size();
  while (used > 0 && consolestate.screenlines[used - 1].find_first_not_of(' ') == std::string::npos) --used;
  for (std::size_t i = 0; i < used; ++i) {
    std::string line = consolestate.screenlines[i];
    line.erase(line.find_last_not_of(' ') + 1);
    out += "\n  |" + line;
  }
  return out;
}

bool startswith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The player, the same for both games when given the same seed: bets drawn
// from a mix of refused ones (0, a fraction that truncates to 0, negative,
// above either side's money) and good ones up to all the money, more cards
// wanted about half the time, and the game gone on with mostly, until a
// dozen bets have been asked for.
// A SOUND's wait ends at once, as a key pressed would end it, so that a
// game takes no time. What the player saw at each question and the answer
// given go into the speech log in their place.
class player {
 public:
  void start(std::uint32_t seed) {
    random.seed(seed);
    heard = 0;
    betsasked = 0;
    consoleinput.showinputdialog = [this](std::string& line) {
      standins::said.push_back(screenentry());
      static const char* const bets[] = {"0", "0.5", "-5", "250", "100", "50", "1", "10", "20", "35"};
      line = bets[std::uniform_int_distribution<int>(0, 9)(random)];
      ++betsasked;
      return true;
    };
    waiting = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                               [this] { act(); });
  }
  void stop() {
    QObject::disconnect(waiting);
    consoleinput.reset();
  }

 private:
  void act() {
    if (soundstate.soundwaiting) QMetaObject::invokeMethod(qApp, [] { endsoundwait(); }, Qt::QueuedConnection);
    for (; heard < standins::said.size(); ++heard) {
      const std::string text = cp1250toutf8(standins::said[heard]);
      std::string answer;
      if (startswith(text, "speak:Chceš ještě kartu?")) {
        const int r = std::uniform_int_distribution<int>(0, 9)(random);
        answer = r < 5 ? "a" : r < 8 ? "n" : r < 9 ? "A" : " ";
      } else if (startswith(text, "speak:Chceš pokračovat?")) {
        answer = betsasked < 12 && std::uniform_int_distribution<int>(0, 9)(random) < 8 ? "a" : "n";
      } else {
        continue;
      }
      standins::said.push_back(screenentry());
      standins::said.push_back("answer:" + answer);
      QMetaObject::invokeMethod(qApp, [answer] { consolestate.pendinginput = answer; }, Qt::QueuedConnection);
    }
  }

  std::mt19937 random;
  std::size_t heard = 0;
  int betsasked = 0;
  QMetaObject::Connection waiting;
};

class Rada21 : public ::testing::Test {
 protected:
  void SetUp() override {
    settingsstate.sapi5 = true;
    settingsstate.langbase = 1000;
    standins::connectvoice();
    // The device sounds on without a device: each sound is traced, and
    // the player's key ends its wait.
    settingsstate.zelkrasounds = true;
    soundstate.trace = [](const std::string& what) { standins::said.push_back("sound:" + what); };
    consolestate.decimalseparator = '.';
    basicerror error;
    ASSERT_TRUE(loadprogram(readfile(ZELKRA_DATA_DIR "/rada21.bas"), error))
        << basicerrortext(error);
  }
  void TearDown() override {
    processmessages();
    rndsource.reset();
    speechstate.voice5.reset();
    standins::take();
  }

  // One game from a fresh screen: what was said and sounded, the screens
  // the player saw and the answers given, in order, in UTF-8.
  template <class Run>
  strings play(std::uint32_t seed, Run run) {
    clearscreen();
    consolestate.screencursor.setcolumn(0);
    consolestate.screencursor.setrow(0);
    resetconsole();
    standins::take();
    rndsource.clock = [seed] { return seed; };
    user.start(seed);
    try {
      run();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "seed " << seed << ": " << e.what();
    }
    user.stop();
    processmessages();
    standins::said.push_back(screenentry());
    strings out;
    for (const std::string& entry : standins::take()) out.push_back(cp1250toutf8(entry));
    return out;
  }

  player user;
};

// The first entry where the two differ, with the entries before it.
std::string firstdifference(const strings& builtin, const strings& basic) {
  std::size_t i = 0;
  while (i < builtin.size() && i < basic.size() && builtin[i] == basic[i]) ++i;
  std::ostringstream out;
  out << "first difference at entry " << i << " of " << builtin.size() << " (built-in) and " << basic.size()
      << " (BASIC)\n";
  for (std::size_t k = i > 5 ? i - 5 : 0; k < i; ++k) out << "    " << builtin[k] << '\n';
  out << "  built-in: " << (i < builtin.size() ? builtin[i] : "(the end)") << '\n';
  out << "  BASIC:    " << (i < basic.size() ? basic[i] : "(the end)") << '\n';
  return out.str();
}

}  // namespace

TEST_F(Rada21, PlaysAsTheBuiltInGameOverManySeeds) {
  // What the games must have gone through between them, by a text only it says.
  const std::vector<std::pair<const char*, const char*>> reached = {
      {"a bet of 0 refused", "Proč bys chtěl vsadit 0 dolarů?"},
      {"a bet above the player's money refused", "Tolik nemůžeš vsadit"},
      {"a bet above the computer's money refused", "Nemohu s tebou hrát o takovou sumu"},
      {"a negative bet refused", "Co to píšeš za blbosti."},
      {"a bust", "Přehnal jsi to."},
      {"a deal the computer won", "dolarů je mých."},
      {"a deal the player won", "dolarů je tvých."},
      {"a bet forfeited to the state", "ve prospěch státu."},
      {"the player out of money", "když nemáš ani vindru?"},
      {"the computer out of money", "když jsi mě o všechno obral?"},
      {"the player declining to go on", "Ty jsi ale zbabělec."},
      {"the player declining with no money left", "Nemáš totiž ani dolar"},
      {"the player declining with the computer out of money", "Vždyť bych bez toho neměl"},
  };
  std::set<std::string> seen;
  int differing = 0;
  for (std::uint32_t seed = 1; seed <= 240; ++seed) {
    const strings builtin = play(seed, [] { rungame(); });
    // An error the program ends with is printed and spoken, so it shows as
    // a difference.
    const strings basic = play(seed, [] { runprogram(); });
    if (builtin != basic && ++differing <= 3)
      ADD_FAILURE() << "seed " << seed << ": " << firstdifference(builtin, basic);
    for (const std::string& entry : builtin)
      for (const auto& [name, text] : reached)
        if (startswith(entry, "speak:") && entry.find(text) != std::string::npos) seen.insert(name);
  }
  EXPECT_EQ(differing, 0) << "seeds whose games differ";
  for (const auto& [name, text] : reached) EXPECT_TRUE(seen.count(name)) << "no game had " << name;
}
