// The braille display following the application's windows, against a
// private BRLTTY whose virtual display the test plays: what each window
// shows, the display's keys typing and moving the carets as the keyboard's
// do (speech over the recording system voice), a BRLTTY dying mid-game.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>
#include <filesystem>

#include "app/braillewindows.h"
#include "app/entry.h"
#include "app/mainwindow.h"
#include "base/settings.h"
#include "braille/brailletable.h"
#include "dialogs/inputdialog.h"
#include "support/brailletestdisplay.h"
#include "console/input.h"
#include "console/screen.h"
#include "formats/cp1250.h"
#include "ui/ui.h"
#include "review/reviewwindow.h"
#include "speech/engines.h"
#include "support/standins.h"
#include "support/keys.h"
#include "support/testsupport.h"
#include "support/waits.h"

// libbrlapi frees a parameter watch only when a live server answers its
// removal; a BRLTTY that died keeps the watch's few bytes.
extern "C" const char* __lsan_default_suppressions() { return "leak:brlapi__watchParameter\n"; }

using strings = std::vector<std::string>;
using testsupport::cp;

namespace {

constexpr int cells = 40;

std::string padded(const std::string& utf8) { return brailletestdisplay::padded(utf8, cells); }

// Digits follow the number sign until a space, as in Czech braille.
const char* const table =
    "[prefixes]\n#num=3456\n"
    "[characters]\na=1\nb=12\n"
    "[#num]\n1=1\n2=12\n5=15\n0=245\n";


std::unique_ptr<brailletestdisplay> display;

}  // namespace

class BrailleWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::unsetenv("WINDOWPATH");
    ::unsetenv("XDG_VTNR");
    std::string root = std::filesystem::path(testsupport::workdir()).parent_path().string();
    display = std::make_unique<brailletestdisplay>(root + "/braille", cells);
  }
  static void TearDownTestSuite() { display.reset(); }

  void SetUp() override {
    // A BRLTTY of its own for each case: what one case's keys leave in it
    // must not decide the next.
    if (display->brlttyrunning()) display->killbrltty();
    ASSERT_TRUE(display->startbrltty()) << display->logfile();
    std::error_code ec;
    std::filesystem::copy_file(testsupport::bindir() + "/sounds.dat", "sounds.dat", ec);
    std::filesystem::copy_file(testsupport::bindir() + "/czech.zky", "czech.zky", ec);
    testsupport::writefile("czech.zbt", table);
    appstate.executablepath = testsupport::workdir() + "/zelkra";
    speechstate.makesystemvoice = [] { return std::make_unique<standins::voice>(); };
  }
  void TearDown() override {
    keys::settle();
    destroywindows();
    // The recording voice's posted start and end of speech reach it first.
    processmessages();
    speechstate.voice5.reset();
    appstate.startedonce = false;
  }
  // Opens the windows with the system voice (the recording stand-in) and
  // the main window in front, and waits until the display shows it.
  void start(const std::string& settings = "") {
    testsupport::writefile(settingsstate.settingsfile, "[Voice]\nSAPI5=1\n" + settings);
    createwindows();
    mainwindow->show();
    QApplication::setActiveWindow(mainwindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainwindow));
    standins::take();
  }
  // Waits in the event loop (the display's keys are handled meanwhile) until
  // the display shows utf8 with the cursor on cell (-1: none).
  static ::testing::AssertionResult shows(const std::string& utf8, int cell) {
    return testsupport::waitfor(
        "the display to show \"" + utf8 + "\" with the cursor on " + std::to_string(cell),
        [&] { return display->visual() == padded(utf8) && brailletestdisplay::cursorcell(display->braille()) == cell; },
        10000, shown);
  }
  static std::string shown() {
    return "shown \"" + display->visual() + "\", cursor on " +
           std::to_string(brailletestdisplay::cursorcell(display->braille()));
  }

};

TEST_F(BrailleWindowsTest, TheMainWindowShowsTheCursorsLineAfterPrintAndAfterAScroll) {
  start();
  printtext(cp("Sázka: "), 1);
  EXPECT_TRUE(shows("Sázka:", 7)) << shown();
  printtext("25", 1);
  EXPECT_TRUE(shows("Sázka: 25", 9)) << shown();
  // An ended line leaves the cursor on an empty one: the line printed shows.
  printtext(" Kc", 0);
  EXPECT_TRUE(shows("Sázka: 25 Kc", -1)) << shown();
  // Thirty lines scroll the screen; the display follows the cursor to the bottom.
  for (int i = 1; i <= 30; ++i) printtext("radek " + std::to_string(i), 0);
  printtext("posledni? ", 1);
  EXPECT_TRUE(shows("posledni?", 10)) << shown();
  EXPECT_EQ(consolestate.screencursor.getrow(), screenrows - 1);
  EXPECT_EQ(consolestate.screenlines[screenrows - 2].substr(0, 8), "radek 30");
}

// The display's line keys read the 24 screen lines, panning past a line's
// edge goes on to the next, and new output brings the cursor's line back.
TEST_F(BrailleWindowsTest, TheDisplaysLineKeysReadTheScreenAndNewOutputReturnsToTheCursor) {
  start();
  const std::string longline = "radek 3 " + std::string(32, '-') + " druha pulka";  // 52 columns
  printtext("radek 1", 0);
  printtext("radek 2", 0);
  printtext(longline, 0);
  printtext("otazka? ", 1);
  ASSERT_TRUE(shows("otazka?", 8)) << shown();
  struct Step {
    const char* command;
    std::string utf8;
    int cell;
  };
  const Step steps[] = {
      {"lnup", longline.substr(0, 40), -1},
      {"lnup", "radek 2", -1},
      {"lndn", longline.substr(0, 40), -1},
      {"fwinrt", longline.substr(40), -1},
      {"fwinrt", "otazka?", 8},  // past the end: the line below, the cursor's
      {"fwinlt", longline.substr(40), -1},  // past the start: the line above, from its end
      {"top", "radek 1", -1},
      {"lnup", "radek 1", -1},  // the first line stays
      {"bot", "", -1},
      {"lndn", "", -1},  // the last line stays
      {"home", "otazka?", 8},
      {"lndn", "", -1},
      {"lnup", "otazka?", 8},
      {"lnup", longline.substr(0, 40), -1},
      {"lnup", "radek 2", -1},
  };
  for (const auto& step : steps) {
    display->send(step.command);
    ASSERT_TRUE(shows(step.utf8, step.cell)) << step.command << ": " << shown();
  }
  // The game never saw the reading keys.
  EXPECT_TRUE(consolestate.pendinginput.empty());
  // Output brings the display back to the cursor's line.
  printtext("25", 1);
  EXPECT_TRUE(shows("otazka? 25", 10)) << shown();
  display->send("lnup");
  ASSERT_TRUE(shows(longline.substr(0, 40), -1)) << shown();
  printtext("", 0);
  EXPECT_TRUE(shows("otazka? 25", -1)) << shown();
  // Showing the line again, as a focus change does, keeps the user's place.
  display->send("lnup");
  ASSERT_TRUE(shows(longline.substr(0, 40), -1)) << shown();
  showbraillewindow();
  display->send("lnup");
  EXPECT_TRUE(shows("radek 2", -1)) << shown();
}

TEST_F(BrailleWindowsTest, ABetTypedOnTheDisplayGivesTheTextAndSpeechOfTheChords) {
  start("[keyboard]\nbraillekeys=1\n");
  ASSERT_TRUE(settingsstate.braillekeys);
  // The bet "250", a Backspace, "0" again and Enter: on the keyboard's dot
  // keys first, then on the display's keys.
  struct result {
    bool ok = false;
    std::string line;
    strings said;
  };
  // The display's keys are sent once the edit box has the focus, whose
  // arrival ends a number sign as a user's first key would find it.
  auto typeinto = [](const std::function<void()>& type) {
    result r;
    QTimer::singleShot(0, [type] {
      EXPECT_TRUE(testsupport::waitfor("the focus on the input line", [] { return QApplication::focusWidget() == inputdialog->inputedit; }));
      standins::take();
      type();
    });
    r.ok = consoleinput.showinputdialog(r.line);
    // What was said, without the silencing at every key.
    for (const auto& s : standins::take())
      if (s != "speak::purge") r.said.push_back(s);
    return r;
  };
  // Each chord's keys in an order whose first keys type nothing yet, so that
  // the keyboard echoes only the chord's character.
  const result chords = typeinto([] {
    QWindow* w = inputdialog->windowHandle();
    for (const auto& chord : std::vector<std::vector<Qt::Key>>{{Qt::Key_S, Qt::Key_J, Qt::Key_K, Qt::Key_L},
                                                               {Qt::Key_D, Qt::Key_F},
                                                               {Qt::Key_K, Qt::Key_F},
                                                               {Qt::Key_D, Qt::Key_J, Qt::Key_K}})
      keys::chord(w, chord);
    keys::click(w, Qt::Key_Backspace);
    keys::chord(w, {Qt::Key_D, Qt::Key_J, Qt::Key_K});
    keys::click(w, Qt::Key_Return);
  });
  const result dots = typeinto([] {
    EXPECT_TRUE(shows("", 0)) << shown();  // the empty edit line, the display taken
    for (const char* command : {"passdots 0x3c", "passdots 0x03", "passdots 0x11", "passdots 0x1a",
                                "key_backspace", "passdots 0x1a", "key_enter"})
      display->send(command);
  });
  ASSERT_TRUE(chords.ok);
  EXPECT_EQ(chords.line, "250");
  EXPECT_EQ(chords.said, (strings{"speak:2:ssml", "speak:5:ssml", "speak:0:ssml", "speak:0:ssml", "speak:0:ssml"}));
  ASSERT_TRUE(dots.ok);
  EXPECT_EQ(dots.line, chords.line);
  EXPECT_EQ(dots.said, chords.said);
}

TEST_F(BrailleWindowsTest, TheInputDialogShowsItsLineAndARoutingKeyMovesItsCaret) {
  start();
  bool done = false, ok = false;
  std::string line;
  strings said;
  QTimer::singleShot(0, [&] {
    inputdialog->inputedit->setText("vklad 25");
    EXPECT_TRUE(shows("vklad 25", 8)) << shown();
    standins::take();
    display->send("route 2");
    EXPECT_TRUE(testsupport::waitfor("the caret at 2", [] { return inputdialog->inputedit->cursorPosition() == 2; }));
    EXPECT_TRUE(shows("vklad 25", 2)) << shown();
    said = standins::take();
    // A routing key past the text puts the caret at its end.
    display->send("route 30");
    EXPECT_TRUE(testsupport::waitfor("the caret at 8", [] { return inputdialog->inputedit->cursorPosition() == 8; }));
    display->send("key_enter");
    done = true;
  });
  ok = consoleinput.showinputdialog(line);
  EXPECT_TRUE(done);
  EXPECT_TRUE(ok);
  EXPECT_EQ(line, "vklad 25");
  // The character the caret came to is spoken, as the Right arrow speaks it.
  EXPECT_EQ(said, (strings{"speak::purge", "speak:l:ssml"}));
}

TEST_F(BrailleWindowsTest, TheReviewShowsTheReviewLineAndFollowsArrowsAndRoutingKeys) {
  start();
  appstate.startedonce = true;
  printtext("prvni radek", 0);
  printtext("druhy radek", 0);
  strings said;
  // The steps run in the review's own loop, once it is shown.
  keys::closewhenshown steps(reviewwindow, [&] {
    EXPECT_TRUE(shows("prvni radek", 0)) << shown();
    display->send("key_cursor_down");
    EXPECT_TRUE(shows("druhy radek", 0)) << shown();
    standins::take();
    display->send("route 6");
    EXPECT_TRUE(shows("druhy radek", 6)) << shown();
    said = standins::take();
    // The display's line keys are the review's Up and Down.
    display->send("lnup");
    EXPECT_TRUE(shows("prvni radek", 6)) << shown();
    display->send("lndn");
    EXPECT_TRUE(shows("druhy radek", 6)) << shown();
    display->send("key_escape");
    EXPECT_TRUE(testsupport::waitfor("the review to close", [] { return !reviewwindow->isVisible(); }));
  });
  // The display's Down arrow in the main window opens the review, as the key does.
  ASSERT_TRUE(shows("druhy radek", -1)) << shown();
  display->send("key_cursor_down");
  EXPECT_TRUE(testsupport::waitfor("the review shown and closed", [&] { return steps.shown() && !reviewwindow->isVisible(); }));
  EXPECT_EQ(reviewstate.caretline, 1);
  EXPECT_EQ(reviewstate.caretcolumn, 6);
  EXPECT_EQ(said, (strings{"speak::purge", "speak:r:ssml"}));
}

TEST_F(BrailleWindowsTest, AMessageBoxShowsItsTextAndTheDisplaysEnterClosesIt) {
  start();
  printtext("hra", 1);
  ASSERT_TRUE(shows("hra", 3)) << shown();
  // The real box, not the tests' recording of its text.
  auto recording = messageboxhook;
  messageboxhook = nullptr;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    seen = shows("Soubor nelze zapsat. Zkuste znovu.", -1);
    display->send("key_enter");
  });
  showmessage("Soubor nelze zapsat.\nZkuste znovu.");
  messageboxhook = recording;
  EXPECT_TRUE(seen) << shown();
  EXPECT_TRUE(shows("hra", 3)) << shown();
}

TEST_F(BrailleWindowsTest, TurnedOffTheDisplayIsLeftToBrltty) {
  start("[braille]\ndisplay=0\n");
  printtext("vypnuto", 1);
  testsupport::pause_ms(1500);  // beyond a retry period
  EXPECT_NE(display->visual(), padded("vypnuto"));
  EXPECT_EQ(brailledisplaycells(), 0);
  // BRLTTY keeps its keys: the program gets nothing.
  display->send("passdots 0x01");
  display->send("key_enter");
  testsupport::pause_ms(300);
  EXPECT_EQ(consolestate.pendinginput, "");
}

TEST_F(BrailleWindowsTest, ABrlttyKilledMidGameHoldsNothingAndTheDisplayComesBack) {
  start();
  printtext("Sazka? ", 1);
  ASSERT_TRUE(shows("Sazka?", 7)) << shown();
  display->killbrltty();
  // The game goes on: its output, an INPUT answered on the keyboard.
  for (int i = 1; i <= 5; ++i) printtext("tah " + std::to_string(i), 0);
  std::string line;
  QTimer::singleShot(0, [] {
    QWindow* w = inputdialog->windowHandle();
    keys::click(w, Qt::Key_4);
    keys::click(w, Qt::Key_Return);
  });
  EXPECT_TRUE(consoleinput.showinputdialog(line));
  EXPECT_EQ(line, "4");
  printtext("Dalsi karta? ", 1);
  ASSERT_TRUE(display->startbrltty()) << display->logfile();
  EXPECT_TRUE(shows("Dalsi karta?", 13)) << shown();
}

TEST_F(BrailleWindowsTest, TheDisplaysKeysInTheMainWindowLeaveTheKeyboardsCodes) {
  start();
  ASSERT_TRUE(shows("", 0)) << shown();
  struct Case {
    const char* command;
    std::string code;
  } cases[] = {
      {"passdots 0x03", "b"},
      {"passdots 0x3c", ""},  // the number sign types nothing yet
      {"passdots 0x11", "5"},
      {"passchar 0x20", " "},
      {"passdots 0x01", "a"},  // the space ended the number
      {"key_enter", "\r"},
      {"key_backspace", "\b"},
      {"key_escape", "\x1b"},
      {"key_cursor_left", std::string(1, char(132))},
      {"key_cursor_right", std::string(1, char(136))},
  };
  for (const Case& c : cases) {
    consolestate.pendinginput = "x";
    display->send(c.command);
    EXPECT_TRUE(testsupport::waitfor("the key's text", [&] { return consolestate.pendinginput != "x"; })) << c.command;
    EXPECT_EQ(consolestate.pendinginput, c.code) << c.command;
  }
}
