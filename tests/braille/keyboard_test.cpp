// The keyboard layer and the step from held keys to a dot pattern, seen
// from a widget's key handlers the way the application's windows see them.
#include <gtest/gtest.h>

#include <QWidget>

#include "braille/chord.h"
#include "formats/cp1250.h"
#include "ui/keyboard.h"
#include "support/keys.h"
#include "support/testsupport.h"

using strings = std::vector<std::string>;

namespace {

// Logs each key event it gets with what the layer says at that moment.
class recorder : public QWidget {
 public:
  strings log;
  // Overwritten at a key press and left alone at a release, so it still tells the chord of the
  // last press after keys have gone up.
  std::string chord;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const int code = virtualkey(*e);
    chord = readchord();
    // A line reads like "down 70 held [f|f]": the code, whether the layer counts the key as held,
    // then the key's own text and what the event types. The last two differ for Alt+A, which has
    // the text a but types nothing.
    log.push_back("down " + std::to_string(code) + (keyheld(code) ? " held" : " free") + " [" +
                  keytext(code) + "|" + typedtext(*e) + "]");
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    const int code = virtualkey(*e);
    log.push_back("up " + std::to_string(code) + (keyheld(code) ? " held" : " free"));
  }
};

// Each test sends keys to the window of a focused recorder and compares its log. The held keys
// live in the layer's global state rather than in the widget, so SetUp resets them; otherwise a
// key left down by one test would join the next one's chords.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startkeyboard();
    keyboardstate.reset();
    widget = new recorder;
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->show();
    QApplication::setActiveWindow(widget);
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
    widget->setFocus();
    w = widget->windowHandle();
  }
  void TearDown() override {
    // A release may still be held back at this point. It has to be delivered while the widget
    // exists.
    keys::settle();
    delete widget;
  }
  // Swapping with an empty list also clears the log, so the next call returns just the events that
  // came after this one.
  strings take() {
    strings out;
    out.swap(widget->log);
    return out;
  }
  recorder* widget = nullptr;
  QWindow* w = nullptr;
};

}  // namespace

// Several Qt keys can share a code. Return and Enter both give 13, and a shifted sign gives the
// code of its key: '?' the same 191 as '/', and '!' that of the digit 1. A key Qt does not know
// gives 255.
TEST(KeyboardCodes, QtKeysGiveTheHandlersCodes) {
  struct Case {
    int qtkey;
    int code;
  } cases[] = {
      {Qt::Key_Backspace, 8}, {Qt::Key_Return, 13}, {Qt::Key_Enter, 13}, {Qt::Key_Shift, 16},
      {Qt::Key_Control, 17},  {Qt::Key_Alt, 18},    {Qt::Key_Escape, 27}, {Qt::Key_Space, 32},
      {Qt::Key_End, 35},      {Qt::Key_Home, 36},   {Qt::Key_Left, 37},   {Qt::Key_Up, 38},
      {Qt::Key_Right, 39},    {Qt::Key_Down, 40},   {Qt::Key_Delete, 46}, {Qt::Key_0, 48},
      {Qt::Key_9, 57},        {Qt::Key_A, 65},      {Qt::Key_F, 70},      {Qt::Key_Z, 90},
      {Qt::Key_F1, 112},      {Qt::Key_F4, 115},    {Qt::Key_F6, 117},    {Qt::Key_F7, 118},
      {Qt::Key_F8, 119},      {Qt::Key_Slash, 191}, {Qt::Key_Question, 191}, {Qt::Key_Comma, 188},
      {Qt::Key_Minus, 189},   {Qt::Key_Period, 190}, {Qt::Key_Exclam, '1'}, {Qt::Key_unknown, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(virtualkey(c.qtkey), c.code) << "Qt key 0x" << std::hex << c.qtkey;
}

// Bit 0 is dot 1 and bit 5 is dot 6, so 0x28, with bits 3 and 5 set, gives "46". The two highest
// bits add nothing to the pattern. A space counts only when no dot is raised, so 0x28 with space
// is still "46".
TEST(KeyboardCodes, DotPatternOfRaisedDots) {
  struct Case {
    std::uint8_t dots;
    bool space;
    const char* pattern;
  } cases[] = {{0x01, false, "1"},      {0x03, false, "12"}, {0x3F, false, "123456"},
               {0x28, true, "46"},      {0x00, true, " "},   {0x00, false, ""},
               {0xC0, false, ""},       {0x3C, false, "3456"}};
  for (const Case& c : cases) EXPECT_EQ(dotpattern(c.dots, c.space), c.pattern) << int(c.dots);
}

// The layer updates its state before the widget's handler runs, so a handler that asks about its
// own key gets the new state.
TEST_F(KeyboardTest, KeyJustPressedIsHeldAndKeyJustReleasedIsNot) {
  keys::press(w, Qt::Key_F);
  keys::release(w, Qt::Key_F);
  EXPECT_EQ(take(), (strings{"down 70 held [f|f]", "up 70 free"}));
  EXPECT_FALSE(keyheld('F'));
}

// The pattern lists the dots in rising order whatever the order of the presses: L, K, J, S, D, F
// gives "123456". Keys without a dot, such as A, G or Shift, are left out.
TEST_F(KeyboardTest, HeldKeysMakeTheChord) {
  struct Case {
    std::vector<Qt::Key> held;
    const char* pattern;
  } cases[] = {
      {{Qt::Key_F}, "1"},
      {{Qt::Key_D, Qt::Key_F}, "12"},
      {{Qt::Key_L, Qt::Key_K, Qt::Key_J, Qt::Key_S, Qt::Key_D, Qt::Key_F}, "123456"},
      {{Qt::Key_J, Qt::Key_L}, "46"},
      {{Qt::Key_Space}, " "},
      {{Qt::Key_Space, Qt::Key_F}, "1"},
      {{Qt::Key_A}, ""},
      {{Qt::Key_Shift, Qt::Key_F}, "1"},
      {{Qt::Key_G, Qt::Key_K}, "5"},
  };
  for (const Case& c : cases) {
    for (Qt::Key k : c.held) keys::press(w, k);
    EXPECT_EQ(widget->chord, c.pattern) << "as of the last press";
    for (Qt::Key k : c.held) keys::release(w, k);
    // Once the last key is up nothing may linger, or the next case would start with extra dots.
    EXPECT_EQ(readchord(), "");
  }
}

TEST_F(KeyboardTest, HeldKeyRepeatsItsPressNeverItsRelease) {
  keys::hold(w, Qt::Key_K, 3);
  EXPECT_EQ(take(), (strings{"down 75 held [k|k]", "down 75 held [k|k]", "down 75 held [k|k]",
                             "down 75 held [k|k]", "up 75 free"}));
}

TEST_F(KeyboardTest, QuickTapIsReleasedAtOnce) {
  keys::press(w, Qt::Key_F);
  keys::releaseonly(w, Qt::Key_F);
  // The key has not repeated, so there is no doubt about its release and it is passed on without
  // waiting. The tests below hold the key until it repeats, and then the release is held back.
  EXPECT_FALSE(keyreleasepending());
  EXPECT_EQ(take(), (strings{"down 70 held [f|f]", "up 70 free"}));
}

// The unmarked release of F is kept pending, and the press that follows turns the pair into a
// repeat: the log gains another "down 70" and no "up 70". F stays held throughout, so with D the
// chord is "12".
TEST_F(KeyboardTest, ReleaseAndPressOfTheSameKeyAtOnceIsARepeat) {
  // What X11 now and then delivers for the last repeat of a held key: the
  // pair unmarked, then the true release.
  keys::press(w, Qt::Key_F);
  keys::repeat(w, Qt::Key_F);
  keys::press(w, Qt::Key_D);
  keys::releaseonly(w, Qt::Key_F);
  EXPECT_TRUE(keyreleasepending());
  keys::press(w, Qt::Key_F);
  EXPECT_TRUE(keyheld('F'));
  EXPECT_EQ(widget->chord, "12");
  keys::release(w, Qt::Key_D);
  keys::release(w, Qt::Key_F);
  EXPECT_EQ(take(), (strings{"down 70 held [f|f]", "down 70 held [f|f]", "down 68 held [d|d]",
                             "down 70 held [f|f]", "up 68 free", "up 70 free"}));
}

TEST_F(KeyboardTest, ReleaseHeldBackStillComesBeforeTheNextKey) {
  keys::press(w, Qt::Key_F);
  keys::repeat(w, Qt::Key_F);
  keys::releaseonly(w, Qt::Key_F);
  EXPECT_TRUE(keyreleasepending());
  // Pressing another key settles the question: the pending release is delivered first. Delivered
  // after D, it would leave F in the chord and give "12" instead of "2".
  keys::press(w, Qt::Key_D);
  EXPECT_EQ(widget->chord, "2") << "F was released before D went down";
  keys::release(w, Qt::Key_D);
  EXPECT_EQ(take(), (strings{"down 70 held [f|f]", "down 70 held [f|f]", "up 70 free", "down 68 held [d|d]",
                             "up 68 free"}));
}

// The logged brackets hold the key's text and the typed text. Delete shows that the character 0x7F
// coming with the event is dropped from both, while Backspace keeps its "\b".
TEST_F(KeyboardTest, WhatAKeyTypes) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QString text;
    const char* logged;
  } cases[] = {
      {Qt::Key_A, Qt::ShiftModifier, "A", "down 65 held [A|A]"},
      // Alt with a key is a menu key: the key still has its text.
      {Qt::Key_A, Qt::AltModifier, "a", "down 65 held [a|]"},
      {Qt::Key_A, Qt::ControlModifier, "\x01", "down 65 held [\x01|\x01]"},
      {Qt::Key_Backspace, {}, "\b", "down 8 held [\b|\b]"},
      {Qt::Key_Delete, {}, QString(QChar(0x7F)), "down 46 held [|]"},
      {Qt::Key_Left, {}, "", "down 37 held [|]"},
      {Qt::Key_F7, {}, "", "down 118 held [|]"},
      // The key of '/' and '?' is never translated, though it types.
      {Qt::Key_Slash, {}, "/", "down 191 held [|/]"},
      {Qt::Key_Space, {}, " ", "down 32 held [ | ]"},
      // A Czech letter of the digit row, here without its place.
      {Qt::Key(0x11A), {}, QString::fromUtf8("ě"), nullptr},
  };
  for (const Case& c : cases) {
    keys::press(w, c.key, c.mods, c.text);
    keys::release(w, c.key, c.mods, c.text);
    strings got = take();
    // The log must hold one press and one release before its first entry is read below.
    ASSERT_EQ(got.size(), 2u);
    // The expected text of the Czech letter has to be converted by cp() at run time, so that case
    // carries a null pointer and is compared separately.
    if (c.logged)
      EXPECT_EQ(got[0], c.logged);
    else
      EXPECT_EQ(got[0], "down 223 held [" + testsupport::cp("ě") + "|" + testsupport::cp("ě") + "]");
  }
}
