// INPUT of numbers through a scripted input dialog, and the poll for the
// last key's text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <deque>
#include <optional>

#include "base/settings.h"
#include "console/input.h"
#include "console/screen.h"
#include "formats/cp1250.h"
#include "ui/ui.h"
#include "support/casename.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "support/standins.h"
#include "support/testsupport.h"

namespace {

using strings = std::vector<std::string>;

// What the application said since the last call, in UTF-8.
strings spoken() {
  strings out;
  for (const std::string& entry : standins::take()) {
    if (entry.rfind("speak:", 0) != 0) continue;
    // The text runs from index 6 to the last colon, so colons within the text survive:
    // "speak:a:b:0" has its last colon at 9, giving 3 characters, "a:b".
    std::string text = entry.substr(6, entry.rfind(':') - 6);
    out.push_back(cp1250toutf8(text));
  }
  return out;
}

// Stands in for the input dialog: each showing takes the next line, or is
// closed without OK for a std::nullopt.
struct scripteddialog {
  // A std::nullopt here is a showing that ends without OK. A test fills the script before the
  // first INPUT, and whatever remains at the end was never asked for.
  std::deque<std::optional<std::string>> lines;
  int shown = 0;
  bool boxnotempty = false;
  void install() {
    // The lambda holds this object by pointer, so the scripted dialog must stay alive and in place
    // for as long as an INPUT may ask it.
    consoleinput.showinputdialog = [this](std::string& line) {
      ++shown;
      // Each showing should begin with an empty box. The flag stays set once one did not, so a
      // single check after the run covers all showings.
      if (!line.empty()) boxnotempty = true;
      // Without this throw an INPUT that keeps asking would never end. The row test catches it and
      // turns it into a failure.
      if (lines.empty()) throw std::runtime_error("the dialog was shown once more than scripted");
      std::optional<std::string> next = lines.front();
      lines.pop_front();
      // Leaves line untouched, as a closed dialog would, so a caller that used it despite the
      // false would be noticed by the value check.
      if (!next) return false;
      line = *next;
      return true;
    };
  }
};

// Fixture for tests that need a known console: a recording voice, a point as decimal separator, no
// input dialog and a cleared screen. The settings it changes are global, so TearDown puts them
// back for the tests that follow.
class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    settingsstate.sapi5 = true;  // the system voice's stand-in records what PRINT says
    standins::connectvoice();
    // Discards what was recorded up to here, connecting the voice included, so the first spoken()
    // of a test holds only that test's words.
    standins::take();
    consolestate.decimalseparator = '.';
    consoleinput.reset();
    clearscreen();
  }
  void TearDown() override {
    // Comes first, so that events still queued are handled before the voice is destroyed in the
    // lines below.
    processmessages();
    consoleinput.reset();
    speechstate.voice5.reset();
    settingsstate.sapi5 = false;
    consolestate.decimalseparator = 0;
    standins::take();
  }
};

const std::optional<std::string> closed;
// One row is a fresh program run: inputnumber is called once per entry of modes, the dialog
// answers from lines, and the remaining fields are what must be seen afterwards. A 42 in want
// means that INPUT left its variable alone.
struct LineCase {
  const char* name;
  char separator;
  // Mode 0 begins a new line and drops any rest, 1 goes on with the rest of the last line, and 2
  // begins a new line after saying the prompt.
  std::vector<int> modes;  // one INPUT variable each
  std::deque<std::optional<std::string>> lines;
  std::vector<double> want;  // each variable starts at 42
  int shown;
  strings said;
  std::string buffer;  // what is left for a further variable
};
const std::string longzeros(100000, '0');
// The rows differ mostly in what happens to the rest of a line. In "a bad first value drops the
// rest of its line", "x,2" fails at x and its 2 is thrown away, the repeat request gets "3", and
// the second variable finds nothing left, so the prompt is said and "4" is read. A bad value taken
// from a rest is not asked again: "1,x" gives 1 and then 0.
const LineCase linecases[] = {
    {"a plain number", '.', {0}, {"5"}, {5}, 1, {}, ""},
    {"mode 2 prompts first", '.', {2}, {"5"}, {5}, 1, {"Vlož data"}, ""},
    {"three values of one line", '.', {0, 1, 1}, {"1,2,3"}, {1, 2, 3}, 1, {}, ""},
    {"an empty value between commas is skipped", '.', {0, 1, 1}, {"1,,3", "4"}, {1, 3, 4}, 2,
     {"Vlož data"}, ""},
    {"a leading comma gives 0 and keeps the rest", '.', {0}, {",7"}, {0}, 1, {}, "7"},
    {"the kept rest is the next value", '.', {0, 1}, {",7"}, {0, 7}, 1, {}, ""},
    {"an empty line is 0", '.', {0}, {""}, {0}, 1, {}, ""},
    {"a line of blanks leaves the variable", '.', {0}, {"   \t "}, {42}, 1, {}, ""},
    {"letters ask again", '.', {0}, {"abc", "6"}, {6}, 2, {"Prosím přepiš"}, ""},
    {"letters ask again with the prompt in mode 2", '.', {2}, {"abc", "6"}, {6}, 2,
     {"Vlož data", "Prosím přepiš", "Vlož data"}, ""},
    {"a bad first value drops the rest of its line", '.', {0, 1}, {"x,2", "3", "4"}, {3, 4}, 3,
     {"Prosím přepiš", "Vlož data"}, ""},
    {"a left-over value that fails is 0 without a word", '.', {0, 1}, {"1,x"}, {1, 0}, 1, {}, ""},
    {"a decimal comma splits a fraction", ',', {0, 1}, {"12,5"}, {12, 5}, 1, {}, ""},
    {"a decimal point under a comma locale is no number", ',', {0}, {"12.5", "1"}, {1}, 2,
     {"Prosím přepiš"}, ""},
    {"a fraction under a point locale", '.', {0}, {" 12.5 "}, {12.5}, 1, {}, ""},
    {"closed without OK", '.', {0}, {closed}, {42}, 1, {}, ""},
    {"closed without OK when asked again", '.', {0}, {"zz", closed}, {42}, 2, {"Prosím přepiš"}, ""},
    {"mode 0 drops a rest from before", '.', {0, 0}, {"1,2", "3"}, {1, 3}, 2, {}, ""},
    {"100 KB of zeros before a digit", '.', {0}, {longzeros + "7"}, {7}, 1, {}, ""},
    {"100 KB of values keeps the rest", '.', {0, 1},
     {[] {
        // Builds 50000 times "1,", which is 100000 bytes. The two INPUTs of this row take "1,"
        // each, so 99996 bytes stay in the buffer.
        std::string s;
        for (int i = 0; i < 50000; ++i) s += "1,";
        return s;
      }()},
     {1, 1}, 1, {}, ""},
    {"NUL bytes at the ends are trimmed", '.', {0}, {std::string("\0" "5\0", 3)}, {5}, 1, {}, ""},
    {"a NUL byte inside is no number", '.', {0}, {std::string("5\0" "6", 3), "1"}, {1}, 2,
     {"Prosím přepiš"}, ""},
    {"8-bit bytes are no number", '.', {0}, {"\xe9\xff", "2"}, {2}, 2, {"Prosím přepiš"}, ""},
};

// Each row from its own fresh start.
class InputLines : public Input, public ::testing::WithParamInterface<LineCase> {};

}  // namespace

TEST_P(InputLines, NumbersFromTypedLines) {
  const LineCase& c = GetParam();
  // Replaces the point set by SetUp. The separator decides how a line is split: with ',' the text
  // "12,5" is two values, 12 and 5.
  consolestate.decimalseparator = c.separator;
  scripteddialog dialog;
  dialog.lines = c.lines;
  dialog.install();
  std::vector<double> got;
  // An exception ends only the INPUT loop. The checks below still run and show how far the row
  // got.
  try {
    for (int mode : c.modes) {
      double x = 42;
      inputnumber(x, std::uint8_t(mode));
      got.push_back(x);
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_EQ(got, c.want);
  EXPECT_EQ(dialog.shown, c.shown);
  // Together with the count of showings this catches an INPUT that stopped asking too early.
  EXPECT_TRUE(dialog.lines.empty()) << "lines left unasked";
  EXPECT_FALSE(dialog.boxnotempty);
  EXPECT_EQ(spoken(), c.said);
  // The large row is checked by size, so its buffer field is unused. The row is found by its name,
  // so renaming it in the table means renaming it here.
  if (std::string(c.name) == "100 KB of values keeps the rest")
    EXPECT_EQ(consolestate.inputbuffer.size(), 100000u - 4);
  else
    EXPECT_EQ(consolestate.inputbuffer, c.buffer);
}
INSTANTIATE_TEST_SUITE_P(Input, InputLines, ::testing::ValuesIn(linecases),
                         casename::by([](const LineCase& c) { return c.name; }));

TEST_F(Input, PromptIsWrittenOnTheScreen) {
  scripteddialog dialog;
  // The "x" is refused and the "1" accepted, which writes three lines from row 3 on: prompt,
  // request to repeat, prompt again. The cursor ends on row 6.
  dialog.lines = {"x", "1"};
  dialog.install();
  consolestate.screencursor.setrow(3);
  double x = 0;
  inputnumber(x, 2);
  EXPECT_EQ(x, 1);
  // The screen holds one CP1250 byte per character, so the cut is made in characters, 9 for the
  // prompt, before converting. In UTF-8 the same text has 10 bytes.
  EXPECT_EQ(cp1250toutf8(consolestate.screenlines[3].substr(0, 9)), "Vlož data");
  EXPECT_EQ(cp1250toutf8(consolestate.screenlines[4].substr(0, 13)), "Prosím přepiš");
  EXPECT_EQ(cp1250toutf8(consolestate.screenlines[5].substr(0, 9)), "Vlož data");
  EXPECT_EQ(consolestate.screencursor.getrow(), 6);
}

// SetUp has reset the input state and no dialog is installed here, so both calls must report false
// and leave their variable as it was, though mode 2 still says its prompt.
TEST_F(Input, WithoutADialogTheVariableKeepsItsValue) {
  double x = 42;
  EXPECT_FALSE(inputnumber(x, 2));
  EXPECT_EQ(x, 42);
  EXPECT_EQ(spoken(), strings{"Vlož data"});
  std::string text = "kept";
  EXPECT_FALSE(inputstring(text, 0));
  EXPECT_EQ(text, "kept");
}

// INPUT of strings and numbers from one typed line: comma-separated values
// without their outer blanks, a quoted one with its commas; a variable past
// the line's last value (a trailing comma too, as for numbers) asks again
// with the prompt.
TEST_F(Input, StringsAndNumbersShareTheTypedLine) {
  scripteddialog dialog;
  // The line holds three values and ends in a comma. That comma does not yield an empty fourth
  // value, so the fourth variable makes the dialog appear again and gets "last".
  dialog.lines = {std::string("  Ada Lovelace , \"x, y\" ,7,"), "last"};
  dialog.install();
  std::string first, second, fourth;
  double third = 0;
  // Mode 0 fetches the line, and the calls in mode 1 below take their values from its rest, so
  // their order must follow the order of the values.
  EXPECT_TRUE(inputstring(first, 0));
  EXPECT_TRUE(inputstring(second, 1));
  EXPECT_TRUE(inputnumber(third, 1));
  EXPECT_TRUE(inputstring(fourth, 1));
  EXPECT_EQ(first, "Ada Lovelace");
  EXPECT_EQ(second, "x, y");
  EXPECT_EQ(third, 7);
  EXPECT_EQ(fourth, "last");
  EXPECT_EQ(dialog.shown, 2);
  EXPECT_EQ(spoken(), strings{"Vlož data"});
}

TEST(InputConversion, LocaleNotation) {
  struct Case {
    const char* text;
    char separator;
    bool ok;
    double want;
  };
  // Blanks around a number are accepted, but a tab is not, nor a blank after the sign. An exponent
  // needs digits, and "1e999" is refused because it does not fit a double.
  const Case cases[] = {
      {"7", '.', true, 7},
      {"  -2.5e2  ", '.', true, -250},
      {"+3", '.', true, 3},
      {"-0,5", ',', true, -0.5},
      {"5.", '.', true, 5},
      {".5", '.', true, 0.5},
      {"1E+3", '.', true, 1000},
      {"1e-2", '.', true, 0.01},
      {"", '.', false, 0},
      {"   ", '.', false, 0},
      {".", '.', false, 0},
      {"-", '.', false, 0},
      {"1e", '.', false, 0},
      {"1e+", '.', false, 0},
      {"1.2.3", '.', false, 0},
      {"1.5", ',', false, 0},
      {"- 5", '.', false, 0},
      {"5 6", '.', false, 0},
      {"0x10", '.', false, 0},
      {"inf", '.', false, 0},
      {"nan", '.', false, 0},
      {"1e999", '.', false, 0},
      {"\t5", '.', false, 0},
  };
  for (const Case& c : cases) {
    consolestate.decimalseparator = c.separator;
    // Starting from 42 shows that a refused text leaves the variable unchanged instead of setting
    // it to 0.
    double x = 42;
    EXPECT_EQ(texttonumber(c.text, x), c.ok) << c.text;
    EXPECT_EQ(x, c.ok ? c.want : 42) << c.text;
  }
  // This test runs without the fixture, so it has to put the separator back itself.
  consolestate.decimalseparator = 0;
}

TEST_F(Input, PollTakesAKeyTextOnce) {
  auto later = [](int ms, std::function<void()> f) { QTimer::singleShot(ms, qApp, std::move(f)); };
  std::string text = "stale";
  // The poll returns after this event although no key came, and must replace "stale" with an empty
  // text.
  later(10, [] {});  // an event that types nothing
  takeinputline(text);
  EXPECT_EQ(text, "");

  // Queued, so the key arrives only when the poll itself runs the event loop, not before the call.
  QMetaObject::invokeMethod(qApp, [] { consolestate.pendinginput = "a"; }, Qt::QueuedConnection);
  takeinputline(text);
  EXPECT_EQ(text, "a");
  EXPECT_EQ(consolestate.pendinginput, "");
  // The poll sleeps while nothing happens, so an event is needed to end it now that the key is
  // used up.
  later(10, [] {});
  takeinputline(text);
  EXPECT_EQ(text, "") << "the key's text is taken once";

  // No event is scheduled here: a text already pending must be returned without waiting for one.
  consolestate.pendinginput = "\x81";  // typed before the poll
  takeinputline(text);
  EXPECT_EQ(text, "\x81");
}

TEST_F(Input, PollSleepsUntilTheAnswerComes) {
  // Polled as the program does, until a text comes: a poll that did not
  // sleep would go round thousands of times before the timer's key.
  int polls = 0;
  QTimer::singleShot(30, qApp, [] { consolestate.pendinginput = "n"; });
  std::string text;
  do {
    ++polls;
    takeinputline(text);
  } while (text.empty());
  EXPECT_EQ(text, "n");
  // Leaves room for a few unrelated events that also end a poll, yet is far below what a busy loop
  // would reach in 30 ms.
  EXPECT_LE(polls, 5);
}

TEST_F(Input, WaitsEndWhenTheApplicationQuits) {
  // Told to quit, the event loop delivers no more keys and a dialog returns
  // at once: the waits must end instead of asking forever.
  struct Case {
    const char* name;
    std::function<void()> wait;
  };
  // Neither wait ends on success: the poll gets no key, and the INPUT loop is bounded only so that
  // a missing exception fails the test instead of hanging it.
  const Case cases[] = {
      {"poll", [] {
         std::string text;
         do takeinputline(text);
         while (text.empty());
       }},
      {"INPUT with a dialog that cannot open", [] {
         consoleinput.showinputdialog = [](std::string&) { return false; };
         double x = 0;
         for (int i = 0; i < 1000000; ++i) inputnumber(x, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ended = false;
    // The wait starts inside the running event loop, and the inner timer asks that loop to quit 10
    // ms later, while the wait is in progress. Only a std::runtime_error thrown out of the wait
    // sets ended.
    QTimer::singleShot(0, qApp, [&] {
      QTimer::singleShot(10, qApp, [] { QCoreApplication::exit(0); });
      try {
        c.wait();
      } catch (const std::runtime_error&) {
        ended = true;
      }
    });
    QCoreApplication::exec();
    EXPECT_TRUE(ended);
  }
  // With the application running again, a poll waits as before.
  QTimer::singleShot(5, qApp, [] { consolestate.pendinginput = "a"; });
  // The quit must not leave a lasting mark: this poll has to sleep until the timer's key and not
  // throw.
  std::string text;
  do takeinputline(text);
  while (text.empty());
  EXPECT_EQ(text, "a");
}
