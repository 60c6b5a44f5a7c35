// The main window's keys, pressed and released on its window as real keys
// are: what reaches the running program in pendinginput, the screen review
// from the arrows, the braille chords, and the braille keyboard's menu item.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTimer>
#include <filesystem>
#include <sys/stat.h>

#include "app/entry.h"
#include "app/mainwindow.h"
#include "base/settings.h"
#include "braille/brailletable.h"
#include "dialogs/inputdialog.h"
#include "console/memory.h"
#include "console/screen.h"
#include "formats/profile.h"
#include "ui/ui.h"
#include "review/reviewwindow.h"
#include "sound/sound.h"
#include "speech/engines.h"
#include "support/standins.h"
#include "support/keys.h"
#include "support/testsupport.h"

using testsupport::readfile;
using testsupport::writefile;

namespace {

const char* const table =
    "[prefixes]\n#cap=46\n"
    "[characters]\na=1\nb=12\nc=14\n"
    "[#cap]\nA=1\n";

std::string ch(int code) { return std::string(1, char(code)); }

class MainWindowKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    std::filesystem::copy_file(testsupport::bindir() + "/sounds.dat", "sounds.dat", ec);
    std::filesystem::copy_file(testsupport::bindir() + "/czech.zky", "czech.zky", ec);
    writefile("czech.zbt", table);
    appstate.executablepath = testsupport::workdir() + "/zelkra";
    speechstate.makesystemvoice = [] { return std::make_unique<standins::voice>(); };
  }
  void TearDown() override {
    keys::settle();
    destroywindows();
    speechstate.voice5.reset();
    appstate.startedonce = false;
  }
  void start(const std::string& settings = "") {
    if (!settings.empty()) writefile(settingsstate.settingsfile, settings);
    createwindows();
    mainwindow->show();
    QApplication::setActiveWindow(mainwindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainwindow));
    w = mainwindow->windowHandle();
    standins::take();
    EXPECT_EQ(testsupport::messages, std::vector<std::string>{}) << "a clean start";
  }
  QWindow* w = nullptr;
};

}  // namespace

TEST_F(MainWindowKeysTest, EachKeyLeavesItsCodeForTheProgram) {
  start();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::string pressed;   // pendinginput after the press
    std::string released;  // and after the release
  } cases[] = {
      {Qt::Key_Backspace, {}, ch(8), ch(8)},
      {Qt::Key_Backspace, Qt::ShiftModifier, ch(25), ch(25)},
      {Qt::Key_F6, {}, ch(8), ""},
      {Qt::Key_F6, Qt::ShiftModifier, ch(25), ""},
      {Qt::Key_Return, {}, ch(13), ch(13)},
      {Qt::Key_F8, {}, ch(13), ""},
      {Qt::Key_Escape, {}, ch(27), ch(27)},
      {Qt::Key_F7, {}, ch(7), ""},
      {Qt::Key_F4, {}, "x", ""},
      {Qt::Key_A, {}, "x", "a"},
      {Qt::Key_A, Qt::ShiftModifier, "x", "A"},
      {Qt::Key_5, {}, "x", "5"},
      {Qt::Key_Space, {}, "x", " "},
      {Qt::Key_Left, {}, ch(132), ""},
      {Qt::Key_Shift, {}, "", ""},
      {Qt::Key_Control, {}, "", ""},
      {Qt::Key_Alt, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.mods).toString().toStdString());
    consolestate.pendinginput = "x";
    keys::press(w, c.key, c.mods);
    EXPECT_EQ(consolestate.pendinginput, c.pressed);
    keys::release(w, c.key, c.mods);
    EXPECT_EQ(consolestate.pendinginput, c.released);
  }
}

TEST_F(MainWindowKeysTest, ArrowsHeldTogetherMakeOneCode) {
  start();
  appstate.startedonce = true;  // Up alone would open the screen review
  struct Case {
    std::vector<Qt::Key> held;  // pressed in this order
    int code;
  } cases[] = {
      {{Qt::Key_Left, Qt::Key_Up}, 133},
      {{Qt::Key_Right, Qt::Key_Up}, 137},
      {{Qt::Key_Left, Qt::Key_Down}, 134},
      {{Qt::Key_Shift, Qt::Key_Up}, 145},
      {{Qt::Key_Space, Qt::Key_Up}, 161},
      {{Qt::Key_Shift, Qt::Key_Space, Qt::Key_Down}, 178},
      {{Qt::Key_Shift, Qt::Key_Space, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}, 191},
  };
  for (const Case& c : cases) {
    keys::closewhenshown review(reviewwindow);
    Qt::KeyboardModifiers mods;
    for (Qt::Key k : c.held) {
      if (k == Qt::Key_Shift) mods |= Qt::ShiftModifier;
      keys::press(w, k, mods);
    }
    EXPECT_EQ(consolestate.pendinginput, ch(c.code)) << c.code;
    EXPECT_FALSE(review.shown()) << c.code;
    for (Qt::Key k : c.held) keys::release(w, k, mods);
  }
  EXPECT_EQ(arrowcode(true, true, true, true, true, true), 191);
  EXPECT_EQ(arrowcode(false, false, false, false, false, false), 128);
}

TEST_F(MainWindowKeysTest, UpOrDownAloneOpensTheScreenReviewOnceTheGameHasRun) {
  start();
  struct Case {
    bool started;
    std::vector<Qt::Key> held;
    std::uint8_t lock;  // the memory byte that keeps the review shut
    bool opens;
    std::string pending;  // once the key is down (and the review closed)
  } cases[] = {
      {true, {Qt::Key_Up}, 0, true, ""},
      {true, {Qt::Key_Down}, 0, true, ""},
      {false, {Qt::Key_Up}, 0, false, ch(129)},
      {true, {Qt::Key_Left, Qt::Key_Up}, 0, false, ch(133)},
      {true, {Qt::Key_Up}, 1, false, ch(129)},
      {true, {Qt::Key_Space, Qt::Key_Down}, 0, false, ch(162)},
  };
  for (const Case& c : cases) {
    appstate.startedonce = c.started;
    consolestate.ramimage[50730] = c.lock;
    consolestate.pendinginput = "x";
    std::string whenopened = "?";
    // What the program would find while the window is open.
    keys::closewhenshown review(reviewwindow, [&] { whenopened = consolestate.pendinginput; });
    for (Qt::Key k : c.held) keys::press(w, k);
    processmessages();
    const bool opened = review.shown();
    EXPECT_EQ(opened, c.opens) << c.pending.size();
    EXPECT_EQ(consolestate.pendinginput, c.pending);
    EXPECT_EQ(whenopened, c.opens ? "" : "?");
    for (Qt::Key k : c.held) keys::release(w, k);
    EXPECT_EQ(consolestate.pendinginput, "");
  }
}

TEST_F(MainWindowKeysTest, ShiftOrSpaceHeldKeepsTheScreenReviewShut) {
  start();
  appstate.startedonce = true;
  keys::closewhenshown review(reviewwindow, [] {});
  keys::press(w, Qt::Key_Shift);
  keys::press(w, Qt::Key_Up, Qt::ShiftModifier);
  processmessages();
  EXPECT_FALSE(review.shown());
  EXPECT_EQ(consolestate.pendinginput, ch(145));
  keys::release(w, Qt::Key_Up, Qt::ShiftModifier);
  keys::release(w, Qt::Key_Shift);
}

TEST_F(MainWindowKeysTest, BrailleChordsTypeTheirTextAtTheFirstRelease) {
  start("[keyboard]\nbraillekeys=1\n");
  ASSERT_TRUE(settingsstate.braillekeys);
  keys::press(w, Qt::Key_F);
  keys::press(w, Qt::Key_D);
  EXPECT_EQ(consolestate.pendinginput, "") << "nothing at the presses";
  keys::release(w, Qt::Key_F);
  EXPECT_EQ(consolestate.pendinginput, "b");
  keys::release(w, Qt::Key_D);
  EXPECT_EQ(consolestate.pendinginput, "b") << "the chord's text waits for the program";
  // The next key replaces it, as it replaces a single key's text.
  keys::press(w, Qt::Key_Shift);
  EXPECT_EQ(consolestate.pendinginput, "");
  keys::release(w, Qt::Key_Shift);

  struct Step {
    std::vector<Qt::Key> chord;
    const char* pending;  // after the first release
    const char* prefix;
  } steps[] = {
      {{Qt::Key_J, Qt::Key_L}, "", "#cap"},
      {{Qt::Key_F}, "A", ""},
      {{Qt::Key_F}, "a", ""},
      {{Qt::Key_J, Qt::Key_L}, "", "#cap"},
      {{Qt::Key_A}, "", ""},  // a key that is no dot types nothing and drops the prefix
      {{Qt::Key_Space}, " ", ""},
      {{Qt::Key_F, Qt::Key_J}, "c", ""},
  };
  for (const Step& s : steps) {
    for (Qt::Key k : s.chord) keys::press(w, k);
    keys::release(w, s.chord.front());
    EXPECT_EQ(consolestate.pendinginput, s.pending);
    EXPECT_EQ(brailletable.currentprefix, s.prefix) << s.pending;
    for (std::size_t i = 1; i < s.chord.size(); ++i) keys::release(w, s.chord[i]);
    EXPECT_EQ(consolestate.pendinginput, s.pending) << "after the other releases";
  }

  // The codes of the other keys are the same as without the braille keyboardstate.
  keys::click(w, Qt::Key_Return);
  EXPECT_EQ(consolestate.pendinginput, ch(13));
}

TEST_F(MainWindowKeysTest, EveryKeyStopsSpeechAndEndsASoundWait) {
  start("[Voice]\nSAPI5=1\n");
  ASSERT_TRUE(settingsstate.sapi5);
  for (Qt::Key k : {Qt::Key_A, Qt::Key_Shift, Qt::Key_F4}) {
    keys::press(w, k);
    EXPECT_EQ(standins::take(), std::vector<std::string>{"speak::purge"}) << "a purge at key " << k;
    keys::release(w, k);
  }

  bool endedbykey = false;
  QTimer::singleShot(0, [&] {
    keys::press(w, Qt::Key_A);
    endedbykey = !soundstate.soundwaiting && !mainwindow->Timer->isActive();
  });
  playtones({440}, 10000, 1);
  EXPECT_TRUE(endedbykey);
  keys::release(w, Qt::Key_A);
  EXPECT_EQ(consolestate.pendinginput, "a");
}

TEST_F(MainWindowKeysTest, BrailleKeyboardItemKeepsMarkSettingAndFileTogether) {
  start();
  ASSERT_FALSE(settingsstate.braillekeys);
  for (bool on : {true, false, true}) {
    keys::click(w, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(settingsstate.braillekeys, on);
    EXPECT_EQ(mainwindow->braillekeyboarditem->isChecked(), on);
    EXPECT_EQ(readprofilebool(settingsstate.settingsfile, "keyboard", "braillekeys", !on), on);
    EXPECT_EQ(soundstate.lastsoundset, 3);
    EXPECT_EQ(soundstate.lastsoundduration, 50);
  }

  // A settings file that cannot be written: the error is shown, and the
  // mark still says what the keyboard does.
  std::filesystem::remove(settingsstate.settingsfile);
  ::mkdir(settingsstate.settingsfile.c_str(), 0755);
  keys::click(w, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(testsupport::messages.size(), 1u);
  EXPECT_EQ(mainwindow->braillekeyboarditem->isChecked(), settingsstate.braillekeys);
  std::filesystem::remove(settingsstate.settingsfile);
}

TEST_F(MainWindowKeysTest, AltF4SavesTheImageAndEndsAtOnce) {
  start();
  EXPECT_EXIT(
      {
        consolestate.ramimage[5] = 3;
        keys::press(w, Qt::Key_Alt);
        keys::press(w, Qt::Key_F4, Qt::AltModifier);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(readfile("ram.dat").substr(5, 1), ch(3));
}

namespace {

// Takes each press of Alt on its way to its window and posts it to the
// window again 200 ms later, as a screen reader's accessibility bridge does
// while the reader decides whether it wants the key.
class latealt : public QObject {
 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (!event->spontaneous() || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Alt) return false;
    auto* copy = new QKeyEvent(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                               key->nativeVirtualKey(), key->nativeModifiers(), key->text());
    QPointer<QObject> to = target;
    QTimer::singleShot(200, qApp, [to, copy] {
      if (to != nullptr)
        QCoreApplication::postEvent(to, copy);
      else
        delete copy;
    });
    return true;
  }
};

}  // namespace

// Alt+P opens the Program menu as its P is pressed; the press of Alt,
// handed on after it, leaves the menu open for its item's key. A press of
// Alt made while the menu is open still closes it.
TEST_F(MainWindowKeysTest, AltHandedOnLateLeavesTheMenuItOpenedOpen) {
  start();
  latealt bridge;
  qApp->installEventFilter(&bridge);
  keys::altclick(w, Qt::Key_P);
  ASSERT_TRUE(testsupport::waitfor("the Program menu open",
                                   [] { return QApplication::activePopupWidget() == mainwindow->Programmenu; }));
  QTest::qWait(400);
  EXPECT_EQ(QApplication::activePopupWidget(), mainwindow->Programmenu) << "the late Alt closed the menu";

  keys::press(w, Qt::Key_Alt, Qt::AltModifier);
  QTest::qWait(400);
  keys::release(w, Qt::Key_Alt);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a new press of Alt closes the menu";
  qApp->removeEventFilter(&bridge);
}
