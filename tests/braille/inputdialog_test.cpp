// The input dialog driven by real key presses and releases on its window:
// what it types into the edit box, what it says (over the recording voice
// engine) and what it sounds (a loopback device with a click and a beep
// that can be told apart by their pitch).
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <filesystem>

#include "base/settings.h"
#include "base/texts.h"
#include "braille/brailletable.h"
#include "dialogs/inputdialog.h"
#include "console/input.h"
#include "console/memory.h"
#include "ui/qtstrings.h"
#include "ui/keyboard.h"
#include "audio/sounddevice.h"
#include "ui/ui.h"
#include "formats/wavefile.h"
#include "review/reviewwindow.h"
#include "sound/sound.h"
#include "support/soundprobe.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "support/standins.h"
#include "dialogs/voicedialog.h"
#include "support/keys.h"
#include "support/testsupport.h"

using strings = std::vector<std::string>;
using testsupport::cp;

namespace {

constexpr int rate_hz = 48000;
// A click and a beep have to differ in pitch, because heard() tells them apart by comparing the
// power at these two frequencies. In its windows of 240 frames both tones complete whole cycles: 5
// at 1000 Hz and 15 at 3000 Hz.
constexpr double click_hz = 1000, beep_hz = 3000;

// Makes a mono 16-bit tone with a peak of 16000, about half of full scale. At 1000 Hz one cycle
// takes 48 frames, so frame 12 holds the first peak.
std::vector<std::int16_t> sine(double f_hz, int frames) {
  std::vector<std::int16_t> s(std::size_t(frames), 0);
  for (int i = 0; i < frames; ++i) s[std::size_t(i)] = std::int16_t(16000 * std::sin(2 * M_PI * f_hz * i / rate_hz));
  return s;
}

// "click" and "beep" in the order they sounded in what was rendered.
std::string heard(const std::vector<float>& x) {
  std::string out, last;
  // 240 frames are 5 ms at 48000 Hz, so the 480-frame click spans about two windows and the
  // 960-frame beep about four. A tail shorter than a window is not examined.
  const std::size_t window = 240;
  for (std::size_t at = 0; at + window <= x.size(); at += window) {
    std::vector<float> part(x.begin() + long(at), x.begin() + long(at + window));
    double c = soundprobe::power(part, click_hz, rate_hz), b = soundprobe::power(part, beep_hz, rate_hz);
    std::string now = std::max(c, b) < 0.005 ? "" : c > b ? "click" : "beep";
    // Neighbouring windows with the same sound count as one. A quiet window sets last to the empty
    // string, so the same sound after a pause is listed again: click, click, quiet, click gives
    // "click click".
    if (!now.empty() && now != last) out += (out.empty() ? "" : " ") + now;
    last = now;
  }
  return out;
}

// A small table in which the same dots mean different things after a prefix: "1" is a, A after
// #cap and 1 after #num. Dots "14" are c without a prefix and have no entry under #num, which the
// prefix test relies on.
const char* const table =
    "[prefixes]\n#cap=46\n#num=3456\n"
    "[characters]\na=1\nb=12\nc=14\nk=13\n,=2\n"
    "[#cap]\nA=1\nB=12\n"
    "[#num]\n1=1\n2=12\n";

}  // namespace

// Gives each test a shown, active input dialog with the caret in its edit box, a recording voice
// and a loopback sound device. Tests send keys to the window w, then compare line(), said() and
// sounded() with what they expect. The last two empty their recordings as they read them, so an
// expectation covers what happened since the previous call, and leaving a call out shifts its
// output into the next one.
class InputDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<wavedata> bank = {{"click2", rate_hz, sine(click_hz, 480)},
                                  {"beep", rate_hz, sine(beep_hz, 960)},
                                  {"snd11", rate_hz, sine(750, 64)},
                                  {"snd15", rate_hz, sine(750, 64)},
                                  {"snd25", rate_hz, sine(750, 64)}};
    // The bank has to be on disk before loadwavebank() reads it, and the loopback device is opened
    // before the sounds are loaded.
    testsupport::writefile("sounds.dat", formatwavebank(bank));
    sounddevice::openloopback(rate_hz);
    loadwavebank();

    standins::voicenames = {"Jakub"};
    standins::useforengines();
    sapi4startup();
    destroyvoicedialog();
    createvoicedialog();
    selectvoice();
    settingsstate.voiceallowed = true;
    speechstate.voiceready = true;

    testsupport::writefile("test.zbt", table);
    // The table's name is set first, since loadbrailletable() takes no argument.
    brailletable.brailletablefile = "test.zbt";
    loadbrailletable();

    // The windows are global and outlive a test, so they are destroyed and built again to start
    // from a fresh state.
    destroyreviewwindow();
    createreviewwindow();
    destroyinputdialog();
    createinputdialog();
    consoleinput.showinputdialog = askinputline;
    edit = inputdialog->inputedit;
    inputdialog->show();
    QApplication::setActiveWindow(inputdialog);
    // A fatal failure here makes gtest skip the test body, so keys are not sent to a window that
    // is not active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(inputdialog));
    edit->setFocus();
    w = inputdialog->windowHandle();
    // Showing and focusing the dialog may speak or sound. Both recordings are emptied last, so
    // that a test starts with nothing in them.
    standins::take();
    sounddevice::takecapture();
  }
  void TearDown() override {
    // Key events still under way are let through while the dialog is visible, before it is hidden
    // and the sounds are freed.
    keys::settle();
    inputdialog->hide();
    processmessages();
    freesoundobjects();
    standins::take();
  }

  std::string line() const { return fromqstring(edit->text()); }
  // Puts the edit box in a known state and discards whatever was said or sounded up to then, so
  // the next said() and sounded() belong to the key under test.
  void settext(const char* text, int caret) {
    edit->setText(toqstring(text));
    edit->setCursorPosition(caret);
    standins::take();
    sounddevice::takecapture();
  }
  // What the voice engine was given to say since the last call.
  strings said() {
    strings out;
    // Taking the record empties it, so entries of other kinds, without the "text:" prefix, are
    // dropped here as well.
    for (const auto& s : standins::take())
      if (s.rfind("text:", 0) == 0) out.push_back(s.substr(5));
    return out;
  }
  std::string sounded() { return heard(sounddevice::takecapture()); }

  QLineEdit* edit = nullptr;
  QWindow* w = nullptr;
};

// F is dot 1 and D is dot 2. The echo follows the held dots, "1" as a and then "12" as b, while
// the line stays empty. Letting go of F types b, and the later release of D must neither type nor
// say anything more.
TEST_F(InputDialogTest, ChordIsEchoedAsItFormsAndTypedAtItsFirstRelease) {
  settingsstate.braillekeys = true;
  keys::press(w, Qt::Key_F);
  EXPECT_EQ(said(), strings{"a"});
  keys::press(w, Qt::Key_D);
  EXPECT_EQ(said(), strings{"b"});
  EXPECT_EQ(line(), "");
  keys::release(w, Qt::Key_F);
  EXPECT_EQ(line(), "b");
  keys::release(w, Qt::Key_D);
  EXPECT_EQ(line(), "b");
  EXPECT_EQ(edit->cursorPosition(), 1);
  EXPECT_EQ(said(), strings{});
}

// The steps run on one dialog and build on each other, so their order matters: both the line and
// the prefix carry over from step to step. #cap is used up by one character, whereas #num stays
// until the space. A chord without an entry leaves both the line and the prefix as they were.
TEST_F(InputDialogTest, PrefixSignsChangeWhatTheNextChordsType) {
  settingsstate.braillekeys = true;
  struct Step {
    std::vector<Qt::Key> chord;
    strings echo;
    const char* line;
    const char* prefix;
  } steps[] = {
      {{Qt::Key_J, Qt::Key_L}, {}, "", "#cap"},
      {{Qt::Key_F}, {"A"}, "A", ""},  // the capital sign holds for one character
      {{Qt::Key_F}, {"a"}, "Aa", ""},
      {{Qt::Key_S, Qt::Key_J, Qt::Key_K, Qt::Key_L}, {}, "Aa", "#num"},
      {{Qt::Key_F}, {"1"}, "Aa1", "#num"},
      {{Qt::Key_D, Qt::Key_F}, {"2"}, "Aa12", "#num"},
      {{Qt::Key_F, Qt::Key_J}, {"1"}, "Aa12", "#num"},  // "14" has nothing in that section
      {{Qt::Key_Space}, {" "}, "Aa12 ", ""},
      {{Qt::Key_F}, {"a"}, "Aa12 a", ""},
  };
  for (const Step& s : steps) {
    keys::chord(w, s.chord);
    EXPECT_EQ(line(), s.line);
    EXPECT_EQ(brailletable.currentprefix, s.prefix) << s.line;
    // A chord is echoed after each press that gives a known pattern, not just at its end. With F
    // then J under #num, dot 1 alone says "1" and the full "14" adds nothing, hence the single
    // echo.
    EXPECT_EQ(said(), s.echo) << s.line;
  }
}

TEST_F(InputDialogTest, WithTheBrailleKeyboardOrdinaryKeysTypeNothingButEditingKeysWork) {
  settingsstate.braillekeys = true;
  settext("abc", 3);
  keys::click(w, Qt::Key_A);
  keys::click(w, Qt::Key_Period);
  EXPECT_EQ(line(), "abc");
  EXPECT_EQ(said(), strings{});
  keys::click(w, Qt::Key_Backspace);
  EXPECT_EQ(line(), "ab");
  EXPECT_EQ(said(), strings{"c"});
  EXPECT_EQ(sounded(), "click");
  keys::click(w, Qt::Key_Left);
  EXPECT_EQ(said(), strings{"b"});

  // Enter still confirms the line.
  std::string typed;
  // The call below does not return until the dialog is finished, so the Return key has to be
  // queued beforehand. The "ab" left in the box does not come back, because showing the dialog
  // empties the line.
  QTimer::singleShot(0, [this] { keys::click(w, Qt::Key_Return); });
  EXPECT_TRUE(consoleinput.showinputdialog(typed));
  EXPECT_EQ(typed, "");
}

// First b (dots 12) goes between a and c. Then the selection of two characters from position 1
// leaves the caret at 3, yet c (dots 14) lands at position 1: "a" + "c" + "bc", with the caret
// just after the new character.
TEST_F(InputDialogTest, ChordGoesInAtTheCaretOrAtTheSelectionStart) {
  settingsstate.braillekeys = true;
  settext("ac", 1);
  keys::chord(w, {Qt::Key_F, Qt::Key_D});
  EXPECT_EQ(line(), "abc");
  EXPECT_EQ(edit->cursorPosition(), 2);
  edit->setSelection(1, 2);  // "bc", the selection is not replaced
  keys::chord(w, {Qt::Key_F, Qt::Key_J});
  EXPECT_EQ(line(), "acbc");
  EXPECT_EQ(edit->cursorPosition(), 2);
}

// One press and three repeats give four echoes. Typing hangs on the release, so the line still
// gets a single character.
TEST_F(InputDialogTest, HeldDotKeyEchoesEveryRepeatAndTypesOnce) {
  settingsstate.braillekeys = true;
  keys::hold(w, Qt::Key_F, 3);
  EXPECT_EQ(said(), (strings{"a", "a", "a", "a"}));
  EXPECT_EQ(line(), "a");
}

TEST_F(InputDialogTest, UnmarkedRepeatPairIsNoRelease) {
  // X11 now and then ends a held key's repeats with an unmarked release and
  // press at once; the chord is committed at the true first release only.
  settingsstate.braillekeys = true;
  keys::press(w, Qt::Key_F);
  keys::repeat(w, Qt::Key_F);
  keys::press(w, Qt::Key_D);
  // This pair comes without the repeat mark while F and D form "12". Taken for a true release it
  // would commit the chord here, before D goes up.
  keys::repeat(w, Qt::Key_F, false);
  keys::release(w, Qt::Key_D);
  keys::release(w, Qt::Key_F);
  EXPECT_EQ(line(), "b");
}

// A deletion says the removed character and clicks. Where there is nothing to remove, the text
// stays, nothing is said and a beep follows the click. The whole list runs with the braille
// keyboard off and on, as these keys must behave the same in both.
TEST_F(InputDialogTest, DeletingKeysClickAndBeepAtTheEdges) {
  struct Case {
    Qt::Key key;
    const char* text;
    int caret;
    const char* after;
    strings said;
    const char* sounded;
  } cases[] = {
      {Qt::Key_Backspace, "ab", 2, "a", {"b"}, "click"},
      {Qt::Key_Backspace, "ab", 0, "ab", {}, "click beep"},
      {Qt::Key_Delete, "ab", 0, "b", {"a"}, "click"},
      {Qt::Key_Delete, "ab", 2, "ab", {}, "click beep"},
      {Qt::Key_Backspace, "", 0, "", {}, "click beep"},
  };
  for (bool braille : {false, true}) {
    settingsstate.braillekeys = braille;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.caret) + (braille ? " braille" : ""));
      settext(c.text, c.caret);
      keys::click(w, c.key);
      EXPECT_EQ(line(), c.after);
      EXPECT_EQ(said(), c.said);
      EXPECT_EQ(sounded(), c.sounded);
    }
  }
}

// After a move the character to the right of the caret is said, so at the end of the line there is
// nothing to say. The flag atedge remembers that an arrow key has already met an edge. Home and
// End leave it false: Left after Home is therefore silent and sets it, and the next Left beeps.
// The steps depend on the caret and flag left by the one before and cannot be reordered.
TEST_F(InputDialogTest, CaretMovesAreSpokenAndEdgesMarked) {
  // Each step: the key, then what is said and sounded at its release.
  struct Step {
    Qt::Key key;
    strings said;
    const char* sounded;
    bool atedge;
  } steps[] = {
      {Qt::Key_Home, {"x"}, "", false},
      {Qt::Key_Left, {"x"}, "", true},  // arriving at the start is silent
      {Qt::Key_Left, {"x"}, "beep", true},
      {Qt::Key_Right, {"y"}, "", false},
      {Qt::Key_Right, {}, "click", true},  // the end: the first press clicks
      {Qt::Key_Right, {}, "click beep", true},
      {Qt::Key_Left, {"y"}, "", false},
      {Qt::Key_End, {}, "click beep", false},
  };
  settext("xy", 1);
  for (const Step& s : steps) {
    keys::click(w, s.key);
    EXPECT_EQ(said(), s.said) << "caret " << edit->cursorPosition();
    EXPECT_EQ(sounded(), s.sounded) << "caret " << edit->cursorPosition();
    EXPECT_EQ(inputdialogstate.atedge, s.atedge) << "caret " << edit->cursorPosition();
  }

  // In an empty edit box every Left arrow beeps.
  settext("", 0);
  // Unlike in "xy", the first Left beeps too, although End has just left atedge false.
  for (int i = 0; i < 2; ++i) {
    keys::click(w, Qt::Key_Left);
    EXPECT_EQ(sounded(), "beep");
    EXPECT_EQ(said(), strings{});
  }
}

// In "ab, cd, ef" the words start at 0, 4 and 8, and the length is 10. Control with an arrow moves
// to a word's start and says that word.
TEST_F(InputDialogTest, WordsAreReadUpToACommaBlankOrCarriageReturn) {
  settext("ab, cd, ef", 0);
  keys::click(w, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(edit->cursorPosition(), 4);
  EXPECT_EQ(said(), strings{"cd"});
  keys::click(w, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(said(), strings{"ab"});
  // A caret on a delimiter gives an empty word, and nothing is said.
  settext("ab, cd", 1);
  keys::click(w, Qt::Key_Right);
  EXPECT_EQ(said(), strings{","});
  EXPECT_EQ(wordat("ab, cd", 2), "");
  EXPECT_EQ(wordat("ab\rcd", 0), "ab");
  EXPECT_EQ(wordat("ab", 5), "");

  // Moving forward from the last word goes to the end of the text, 8 to 10, and stays there.
  // Moving back from a delimiter finds the word before it, 6 to 4. A caret beyond the text is
  // accepted: 9 in "ab" goes back to 0.
  struct Case {
    const char* text;
    std::size_t caret;
    bool forward;
    std::size_t to;
  } cases[] = {{"ab, cd, ef", 0, true, 4}, {"ab, cd, ef", 4, true, 8}, {"ab, cd, ef", 8, true, 10},
               {"ab, cd, ef", 10, true, 10}, {"ab, cd, ef", 4, false, 0}, {"ab, cd, ef", 6, false, 4},
               {"ab, cd, ef", 0, false, 0}, {"  ab", 0, true, 2}, {"", 0, true, 0}, {"ab", 9, false, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(wordmove(c.text, c.caret, c.forward), c.to) << c.text << " " << c.caret << " " << c.forward;
}

TEST_F(InputDialogTest, KeysWithAltHeldTypeAndSayNothingWhateverTheBrailleKeyboard) {
  for (bool braille : {false, true}) {
    settingsstate.braillekeys = braille;
    settext("10", 2);
    // F and J are dot keys and the digits are ordinary ones, so either keyboard would have
    // something to type here if Alt were ignored.
    for (Qt::Key key : {Qt::Key_F, Qt::Key_J, Qt::Key_5, Qt::Key_0}) keys::click(w, key, Qt::AltModifier);
    EXPECT_EQ(line(), "10") << "braille keyboard " << braille;
    EXPECT_EQ(said(), strings{}) << "braille keyboard " << braille;
  }
}

TEST_F(InputDialogTest, OrdinaryKeysAreEchoedByTheirText) {
  keys::click(w, Qt::Key_A, Qt::ShiftModifier);
  keys::click(w, Qt::Key_1);
  keys::click(w, Qt::Key_Slash);  // its key is never translated: typed, not echoed
  keys::click(w, Qt::Key_Space);
  EXPECT_EQ(line(), "A1/ ");
  EXPECT_EQ(said(), (strings{"A", "1", " "}));
}

// Composed text reaches the edit box as an input method event, not as a key press. It therefore
// needs its own echo, and its own barrier while the braille keyboard is on.
TEST_F(InputDialogTest, CharacterComposedFromADeadKeyIsEchoedOrKeptOut) {
  for (bool braille : {false, true}) {
    settingsstate.braillekeys = braille;
    settext("", 0);
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("ď"));
    QApplication::sendEvent(edit, &composed);
    EXPECT_EQ(line(), braille ? "" : cp("ď"));
    EXPECT_EQ(said(), braille ? strings{} : strings{cp("ď")});
  }
}

// The clicks nest: A waits for its echo, B is handled inside that wait and C inside B's. Each
// timer is queued before the click whose wait will run it, and the innermost one stops the speech
// so that the waits can unwind. The line is "abc" only if a letter is typed before its echo is
// waited for, since A's handler finishes last.
TEST_F(InputDialogTest, KeysTypedDuringAnEchoKeepTheirOrder) {
  // The voice engine speaks each echo until the next key stops it: the next
  // key is handled while the echo of the one before is still waited for.
  standins::holds = true;
  QTimer::singleShot(0, [this] {
    QTimer::singleShot(0, [this] {
      QTimer::singleShot(0, [] { stopspeech(); });
      keys::click(w, Qt::Key_C);
    });
    keys::click(w, Qt::Key_B);
  });
  keys::click(w, Qt::Key_A);
  // The flag is shared by the whole program and TearDown leaves it alone, so it is cleared here.
  standins::holds = false;
  EXPECT_EQ(line(), "abc");
}

// Tab goes round from the edit box to the two buttons and back. A button says its caption, the
// edit box its content, or a phrase for an empty line when it has none.
TEST_F(InputDialogTest, ControlsAnnounceThemselvesWhenEntered) {
  settext("12", 2);
  brailletable.currentprefix = "#num";
  keys::click(w, Qt::Key_Tab);
  EXPECT_EQ(said(), strings{"Ok"});
  keys::click(w, Qt::Key_Tab);
  EXPECT_EQ(said(), strings{cp("Ukončit program")});
  keys::click(w, Qt::Key_Tab);
  EXPECT_EQ(said(), strings{"12"});
  EXPECT_EQ(brailletable.currentprefix, "") << "entering the edit box drops a prefix";
  edit->clear();
  keys::click(w, Qt::Key_Backtab, Qt::ShiftModifier);
  keys::click(w, Qt::Key_Tab);
  EXPECT_EQ(said(), (strings{cp("Ukončit program"), cp("prázdný řádek")}));
}

// The leftovers set up here, an old text, a prefix and announcefocus, must all be gone after the
// dialog is shown. Escape is echoed as character 27 and does not close the dialog, Alt+Up reads
// the line, and Return is echoed as "\r" and confirms it.
TEST_F(InputDialogTest, ShownModallyByInput) {
  inputdialog->hide();
  inputdialogstate.announcefocus = true;
  brailletable.currentprefix = "#cap";
  edit->setText("old");
  std::string typed = "unchanged";
  strings spoken;
  std::string visible;
  // Runs inside the dialog's own event loop. It may capture the locals by reference because the
  // modal call below returns before they go out of scope.
  QTimer::singleShot(0, [&] {
    QWindow* win = inputdialog->windowHandle();
    visible = std::string(inputdialog->isVisible() ? "shown" : "hidden") + (inputdialog->focusWidget() == edit ? " edit" : " elsewhere") + " [" + line() + "]";
    spoken = said();  // the showing is silent
    keys::click(win, Qt::Key_Escape);
    keys::click(win, Qt::Key_Up, Qt::AltModifier);
    keys::click(win, Qt::Key_7);
    keys::click(win, Qt::Key_Up, Qt::AltModifier);
    keys::click(win, Qt::Key_Return);
    // If Return did not close the dialog, this ends the modal call, so the test fails instead of
    // hanging.
    if (inputdialog->isVisible()) inputdialog->reject();
  });
  EXPECT_TRUE(consoleinput.showinputdialog(typed));
  EXPECT_EQ(visible, "shown edit []");
  EXPECT_EQ(spoken, strings{});
  EXPECT_EQ(typed, "7");
  EXPECT_EQ(said(), (strings{std::string(1, 27), cp("prázdný řádek"), "7", "7", "\r"}));
  EXPECT_FALSE(inputdialogstate.announcefocus);
  EXPECT_EQ(brailletable.currentprefix, "");
}

TEST_F(InputDialogTest, UpAndDownOpenTheScreenReviewAltUpDoesNot) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool opens;
  } cases[] = {{Qt::Key_Up, {}, true}, {Qt::Key_Down, {}, true}, {Qt::Key_Up, Qt::AltModifier, false},
               {Qt::Key_Down, Qt::AltModifier, false}, {Qt::Key_Left, {}, false}};
  for (const Case& c : cases) {
    // Created before the key is sent, so that it is in place when the review window comes up, and
    // made anew for each case so that shown() speaks of this key alone.
    keys::closewhenshown review(reviewwindow);
    keys::click(w, c.key, c.mods);
    const bool opened = review.shown();
    EXPECT_EQ(opened, c.opens) << c.key << " " << c.mods;
  }
}

// The third way is Alt+F4 under a window manager, which takes the key and
// asks the window to close (as its close box does).
TEST_F(InputDialogTest, ExitButtonAltF4AndACloseRequestSaveTheImageAndEndAtOnce) {
  for (int way = 0; way < 3; ++way) {
    // A file left by the previous way of exiting would let the next one pass without saving
    // anything.
    std::filesystem::remove("ram.dat");
    EXPECT_EXIT(
        {
          consolestate.ramimage[3] = 7;
          if (way == 0)
            inputdialog->exitprogrambtn->click();
          else if (way == 1)
            keys::press(w, Qt::Key_F4, Qt::AltModifier);
          else
            inputdialog->close();
        },
        ::testing::ExitedWithCode(0), "");
    // EXPECT_EXIT runs its statement in a child process, so the change to ramimage is lost to this
    // one and the file is the evidence. The length 4 is needed because the expected string begins
    // with zero bytes.
    EXPECT_EQ(testsupport::readfile("ram.dat").substr(0, 4), std::string("\0\0\0\x07", 4)) << way;
  }
}
