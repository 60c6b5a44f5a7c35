// Every folder under cases/ is one program run as a user runs it: its
// program.bas loaded and run on the console, the lines of its answers typed
// into the input dialog or pressed as keys for INKEY$, and what it left on
// the screen and said compared with its screen and spoken files. A new case
// is a new folder.
//
// A case's files:
//   program.bas  the program (UTF-8 or Windows-1250)
//   answers      optional; a line per answer: "key X" is the key X for
//                INKEY$, "escape" closes the input dialog without OK, any
//                other line is typed into the input dialog
//   language     optional; cs, en (the default) or sk: the error texts'
//   screen       the 24 screen lines, trailing blanks and empty lines left out
//   spoken       what was said, an utterance a line, with "sound:..." lines
//                for the sounds in their place
// With ZELKRA_BASIC_WRITE=1 the driver writes screen and spoken from the run
// instead of comparing them: for a new case, to be read before it is kept.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/settings.h"
#include "basic/program.h"
#include "console/input.h"
#include "console/memory.h"
#include "console/screen.h"
#include "formats/cp1250.h"
#include "sound/sound.h"
#include "speech/speechfront.h"
#include "support/standins.h"
#include "support/testsupport.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

const fs::path casesdir = ZELKRA_BASIC_CASES;

std::string readfile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

strings readlines(const fs::path& path) {
  strings lines;
  std::istringstream in(readfile(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void writelines(const fs::path& path, const strings& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << '\n';
}

std::string spokentext(const std::string& entry) {
  if (entry.rfind("sound:", 0) == 0) return entry;
  if (entry.rfind("speak:", 0) != 0) return {};
  std::string text = entry.substr(6);
  for (const std::string option : {":ssml", ":purge"})
    if (text.size() >= option.size() && text.compare(text.size() - option.size(), option.size(), option) == 0)
      text.resize(text.size() - option.size());
  return cp1250toutf8(text);
}

strings screen() {
  strings out;
  for (const std::string& line : consolestate.screenlines) {
    std::string s = cp1250toutf8(line);
    s.erase(s.find_last_not_of(' ') + 1);
    out.push_back(s);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The two texts line by line, each differing line marked.
std::string difference(const strings& expected, const strings& actual) {
  std::ostringstream out;
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const std::string* e = i < expected.size() ? &expected[i] : nullptr;
    const std::string* a = i < actual.size() ? &actual[i] : nullptr;
    if (e && a && *e == *a) {
      out << "    " << *e << '\n';
      continue;
    }
    if (e) out << "  - " << *e << '\n';
    if (a) out << "  + " << *a << '\n';
  }
  return out.str();
}

// The user: answers the input dialog from the script, and presses the next
// key when the program sleeps in its key poll; a poll past the script's keys
// is answered with Ctrl+Break, so that no case waits for ever.
class scripteduser {
 public:
  std::deque<std::string> answers;

  void install() {
    consoleinput.showinputdialog = [this](std::string& line) {
      if (answers.empty() || answers.front().rfind("key ", 0) == 0) {
        ADD_FAILURE() << "the program asked for a line beyond the answers, or where a key comes";
        return false;
      }
      const std::string answer = answers.front();
      answers.pop_front();
      if (answer == "escape") return false;
      line = utf8tocp1250(answer);
      return true;
    };
    waiting = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                               [this] { pressifpolled(); });
  }
  void uninstall() {
    QObject::disconnect(waiting);
    consoleinput.reset();
  }

 private:
  void pressifpolled() {
    if (!basicstate.polling || posted) return;
    posted = true;
    if (!answers.empty() && answers.front().rfind("key ", 0) == 0) {
      const std::string key = utf8tocp1250(answers.front().substr(4));
      answers.pop_front();
      QMetaObject::invokeMethod(qApp, [this, key] { posted = false, typekey(key); }, Qt::QueuedConnection);
    } else {
      QMetaObject::invokeMethod(qApp, [this] { posted = false, breakprogram(); }, Qt::QueuedConnection);
    }
  }

  QMetaObject::Connection waiting;
  bool posted = false;
};

class Program : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    settingsstate.sapi5 = true;
    standins::connectvoice();
    fs::copy_file(testsupport::bindir() + "/sounds.dat", "sounds.dat");
    opensounddevice();
    loadwavebank();
    settingsstate.zelkrasounds = true;
    soundstate.trace = [](const std::string& what) { standins::said.push_back("sound:" + what); };
    standins::take();
    consolestate.decimalseparator = '.';
    rndsource.clock = [] { return 12345u; };
    // A runaway case ends with Break instead of running on.
    basicstate.limits.steps = 2'000'000;
    clearscreen();
    resetconsole();
    user.install();
  }
  void TearDown() override {
    user.uninstall();
    processmessages();
    freesoundobjects();
    speechstate.voice5.reset();
  }
  scripteduser user;
};

TEST_P(Program, GivesItsScreenAndSpeech) {
  const fs::path dir = casesdir / GetParam();
  const std::string language = fs::exists(dir / "language") ? readlines(dir / "language").at(0) : "en";
  settingsstate.langbase = language == "cs" ? 1000 : language == "sk" ? 3000 : 2000;
  for (const std::string& a : fs::exists(dir / "answers") ? readlines(dir / "answers") : strings{})
    user.answers.push_back(a);

  basicerror error;
  if (loadprogram(readfile(dir / "program.bas"), error)) runprogram();
  else printbasicerror(error);
  EXPECT_TRUE(user.answers.empty()) << "answers left over: " << user.answers.size();

  const strings shown = screen();
  strings said;
  for (const std::string& entry : standins::take())
    if (std::string text = spokentext(entry); !text.empty()) said.push_back(text);

  if (const char* write = std::getenv("ZELKRA_BASIC_WRITE"); write && std::string(write) == "1") {
    writelines(dir / "screen", shown);
    writelines(dir / "spoken", said);
    return;
  }
  const strings expectedscreen = readlines(dir / "screen");
  const strings expectedspoken = readlines(dir / "spoken");
  EXPECT_EQ(shown, expectedscreen) << "screen, - expected + shown:\n" << difference(expectedscreen, shown);
  EXPECT_EQ(said, expectedspoken) << "spoken, - expected + said:\n" << difference(expectedspoken, said);
}

strings casenames() {
  strings names;
  for (const auto& entry : fs::directory_iterator(casesdir))
    if (entry.is_directory() && fs::exists(entry.path() / "program.bas")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Cases, Program, ::testing::ValuesIn(casenames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
