// The screen review window driven by keys on a screen written by PRINT. The
// voice engine is a recording stand-in; the tones and clicks play on a
// loopback sound device, and what it plays is noted in the same log as the
// speech, in the order it was heard.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cmath>
#include <filesystem>

#include "base/settings.h"
#include "base/texts.h"
#include "console/memory.h"
#include "console/screen.h"
#include "ui/keyboard.h"
#include "audio/sounddevice.h"
#include "ui/ui.h"
#include "review/reviewwindow.h"
#include "sound/sound.h"
#include "support/soundprobe.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "support/keys.h"
#include "support/standins.h"
#include "dialogs/voicedialog.h"
#include "support/testsupport.h"
#include "support/waits.h"

using strings = std::vector<std::string>;
using testsupport::cp;

namespace {

// The loopback device is opened at this rate and the power measurements assume it too, so both
// must go on using the one constant.
constexpr int rate_hz = 48000;
// The log entry for the opening and closing tones. The names stand in ascending order because
// noticesounds walks the wave bank that way; the order in which the waves were started does not
// show.
const std::string chord = "tones:snd15+snd25";

// Click n rings at 400 Hz times 1.2 to the power n - 1.
int loudestclick(const std::vector<float>& x) {
  // Stays 0 when no candidate has any power at all, which would show up in the log as "click0" and
  // match no expectation.
  int best = 0;
  double bestpower = 0;
  for (int n = 1; n <= 16; ++n) {
    // With n = 1 this probes 400 Hz, with n = 2 480 Hz, and with n = 16 about 6163 Hz, far below
    // half the sample rate. The strongest of the sixteen wins, so a click needs no exact level to
    // be recognised.
    double p = soundprobe::power(x, 400 * std::pow(1.2, n - 1), rate_hz);
    if (p > bestpower) {
      best = n;
      bestpower = p;
    }
  }
  return best;
}

// Grows by one entry for each chord logged and is emptied in SetUp, so a test can count the chords
// of all its reviews.
std::vector<std::vector<float>> chordsamples;  // the first 100 ms of each chord heard
// The waves found playing at the last call of noticesounds, empty in silence. Comparing with it
// keeps a chord that lasts over many calls to a single log entry.
std::string chordsounding;

// Notes in the log what the device has played since it was last asked: a
// click (rendered by the click itself) or a chord of SOUND's waves that has
// begun to sound.
void noticesounds() {
  // Taking the capture also empties it, so a click is counted once. This has to come before the
  // chord is rendered below, or the two would be mixed in one buffer.
  std::vector<float> rendered = sounddevice::takecapture();
  // A peak of 0.001 or less counts as silence.
  if (soundprobe::peak(rendered) > 1e-3) standins::said.push_back("click" + std::to_string(loudestclick(rendered)));
  std::string waves;
  for (int k = 1; k <= 4; ++k)
    for (int s = 0; s <= 9; ++s) {
      std::string name = "snd" + std::to_string(k) + std::to_string(s);
      // Waves that play together are joined with a plus sign into one entry, as in
      // "tones:snd15+snd25".
      if (wave* w = wavebank::find(name); w && w->playing()) waves += (waves.empty() ? "" : "+") + name;
    }
  if (!waves.empty() && waves != chordsounding) {
    standins::said.push_back("tones:" + waves);
    // Renders a tenth of a second, 4800 samples, and takes it out of the capture at once. Left
    // there, the chord would be taken for a click at the next call.
    sounddevice::render(rate_hz / 10);
    chordsamples.push_back(sounddevice::takecapture());
  }
  // Set even when nothing plays, so that the same chord is logged again once a silence has been
  // noticed between the two.
  chordsounding = waves;
}

// Sounds played before a text are logged before it.
struct listeningengine : standins::engine {
  void textdata(const std::string& text) override {
    noticesounds();
    standins::engine::textdata(text);
  }
};

// Hands out a listening engine whatever voice is asked for, so the mode chosen in SetUp does not
// decide what is recorded.
struct listeningvoices : standins::enumerator {
  std::unique_ptr<voiceengine> select(const voicemode&) override { return std::make_unique<listeningengine>(); }
};

QWindow* window() { return reviewwindow->windowHandle(); }
void press(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { keys::press(window(), k, m); }
void release(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { keys::release(window(), k, m); }
void tap(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { keys::click(window(), k, m); }

std::string say(const std::string& text) { return "text:" + text; }
// The screen line as the review reads it once something is written on it: filled with blanks to
// the full width. The line must not be longer than screencolumns, as the count of blanks is
// unsigned.
std::string padded(const std::string& line) { return line + std::string(screencolumns - line.size(), ' '); }
// Spoken for a line break under the caret, because SetUp enters it as the name of the carriage
// return.
const std::string endofline = cp("konec řádku");

// What was heard since it was last asked; the stopping of speech is left out.
strings heard() {
  noticesounds();
  strings out;
  for (auto& s : standins::take())
    if (s != "reset") out.push_back(s);
  return out;
}

// The screen after PRINT of these lines (Windows-1250), one to a line; what
// PRINT said is left out of the log.
void print(const strings& lines) {
  clearscreen();
  consolestate.screencursor.setcolumn(0);
  consolestate.screencursor.setrow(0);
  // The line that falls on the last screen row is the one printed with 1. A full screen must still
  // have its first line at the top, where the arrow test reads it.
  for (std::size_t i = 0; i < lines.size(); ++i) printtext(lines[i], i + 1 == screenrows ? 1 : 0);
  heard();
}

strings numberedlines(int count) {
  strings lines;
  for (int i = 1; i <= count; ++i) lines.push_back("radek " + std::to_string(i));
  return lines;
}

// One keystroke or more and exactly what must be heard after it; an empty list demands silence.
struct Step {
  const char* what;
  std::function<void()> keys;
  strings expected;
};

// Steps share the caret and the edge flag, so their order matters. Whatever was left unread before
// the first step counts as heard in it; callers clear the log with heard() where that is not
// wanted. A failed step is reported by its text and the following ones still run.
void runsteps(const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    step.keys();
    EXPECT_EQ(heard(), step.expected) << step.what;
  }
}

// Builds the whole path from key to log for each test: wave bank, loopback device, listening voice
// and review window. Tests call print to fill the screen, then review to act inside the open
// window, and compare opening and closing afterwards.
class ReviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without an overwrite option copy_file throws if the target exists, so each test has to start
    // in a working directory that has no sounds.dat. The copy comes before loadwavebank.
    std::filesystem::copy_file(testsupport::bindir() + "/sounds.dat", "sounds.dat");
    sounddevice::openloopback(rate_hz);
    loadwavebank();
    // Set before the speech is started and the voice selected, so that the voice they arrive at is
    // the listening one.
    speechstate.makevoiceenumerator = [] { return std::make_unique<listeningvoices>(); };
    sapi4startup();
    speechstate.selectedmode = voicemode{"id-Jakub", "Jakub", ""};
    selectvoice();
    settingsstate.voiceallowed = true;
    // These two names are what the character keys speak for a line break and a blank; a letter is
    // spoken as itself.
    speechstate.keynames[0] = {'\r', endofline};
    speechstate.keynames[1] = {' ', "mezera"};
    chordsamples.clear();
    createreviewwindow();
    // Texts trigger noticesounds by themselves, but a chord may begin and end with no text after
    // it. Looking every millisecond while events are processed catches it as it sounds.
    sampler.setInterval(1);
    QObject::connect(&sampler, &QTimer::timeout, [] { noticesounds(); });
    sampler.start();
    // Starts each test on a blank screen with an empty log.
    print({});
  }
  void TearDown() override {
    // Stopped first, because its handler looks up waves that freesoundobjects is about to free and
    // processmessages below would still let it fire.
    sampler.stop();
    destroyreviewwindow();
    // The routing test leaves a handler here that refers to its own local counter.
    reviewchanged = nullptr;
    speechstate.ttsengine.reset();
    speechstate.voiceready = false;
    processmessages();
    freesoundobjects();
    // The log is shared by all tests, so the next one must not find leftovers in it.
    standins::take();
  }

  // Opens the review and runs steps once the window is up. What was heard
  // until then is the opening, what was heard after the window closed the
  // closing. A window that the steps leave open is closed with Esc.
  bool review(const std::function<void()>& steps) {
    // showscreenreview does not return until the window has closed, so the steps have to run from
    // a timer inside its event loop. The result is false when the window never became visible; the
    // steps are then skipped and all that was heard ends up in closing.
    opening.clear();
    closing.clear();
    bool ran = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // The steps may process events themselves, so the flag together with the stopped timer keeps
      // them from being started a second time.
      if (ran || !reviewwindow->isVisible()) return;
      ran = true;
      poll.stop();
      opening = heard();
      steps();
      if (reviewwindow->isVisible()) tap(Qt::Key_Escape);
    });
    poll.start();
    showscreenreview();
    // Anything the steps did not fetch with heard() is found here too, ahead of the closing tones.
    // A test that checks closing exactly must empty the log in its steps.
    closing = heard();
    return ran;
  }

  QTimer sampler;
  strings opening, closing;
};

}  // namespace

TEST_F(ReviewWindowTest, OpensWithTonesAndItsNameAndReadsTheFirstLineWhenTheOpeningKeyIsReleased) {
  struct Case {
    const char* what;
    strings lines;
    std::string firstread;
  };
  const Case cases[] = {
      {"fresh screen", {}, cp("prázdný řádek")},
      {"written screen", {"vitej u hry", "mas 100 dolaru"}, padded("vitej u hry")},
  };
  for (const Case& c : cases) {
    // Clears the edge flag left by the previous case, which would add a click before the first
    // line.
    reviewstate.reset();
    print(c.lines);
    // A key still waiting from before must be gone once the review is open.
    consolestate.pendinginput = "\x81";
    EXPECT_TRUE(review([&] {
      EXPECT_EQ(consolestate.pendinginput, "") << c.what;
      release(Qt::Key_Up);
      EXPECT_EQ(heard(), strings{say(c.firstread)}) << c.what;
    }));
    EXPECT_EQ(opening, (strings{chord, say(cp("Obrazovka"))})) << c.what;
    EXPECT_EQ(closing, (strings{chord, say(cp("konec obrazovky"))})) << c.what;
  }
  // The edge flag outlives the window: closed on the first line, the review
  // reopens there with the click of a further press.
  review([] {
    // No reset before this review, unlike in the loop above.
    release(Qt::Key_Up);
    EXPECT_EQ(heard(), (strings{"click16", say(padded("vitej u hry"))}));
  });
  // Each chord, opening and closing, is 300 and 450 Hz together.
  EXPECT_EQ(chordsamples.size(), 6u);
  for (const auto& samples : chordsamples) {
    // 375 Hz lies midway between the two tones and serves as the measure of what leaks there; each
    // tone must be over a hundred times stronger.
    double between = soundprobe::power(samples, 375, rate_hz);
    EXPECT_GT(soundprobe::power(samples, 300, rate_hz), 100 * between);
    EXPECT_GT(soundprobe::power(samples, 450, rate_hz), 100 * between);
  }
}

// The opening arrow is held when the review opens; a quick tap lets it go
// during the opening tones, while its release still goes to the window that
// opened the review. Either way the first line follows the announcement.
// A quick tap (released before the window shows) and a long press.
class OpeningKey : public ReviewWindowTest, public ::testing::WithParamInterface<bool> {};

// Both cases must give the same three entries: tones, announcement, first line. In the quick tap
// the window never receives a release, so it can only learn from keyboardstate that the key is up.
TEST_P(OpeningKey, IsAnsweredWhetherReleasedBeforeOrAfterTheWindowShows) {
  const bool quicktap = GetParam();
  print({"vitej u hry"});
  keyboardstate.held[vk::down] = true;
  // Runs on the first turn of the event loop, which is already inside showscreenreview.
  if (quicktap) QTimer::singleShot(0, [] { keyboardstate.held[vk::down] = false; });
  strings all;
  review([&] {
    // Starts from the opening because after a quick tap the line may already have been read by the
    // time the steps begin. Collecting both parts makes the check independent of that moment.
    all = opening;
    if (!quicktap) {
      EXPECT_EQ(heard(), strings{}) << "nothing read while the key is held";
      // The held state is cleared before the release event, so the window sees the key as up when
      // it handles the event.
      keyboardstate.held[vk::down] = false;
      release(Qt::Key_Down);
    }
    EXPECT_TRUE(testsupport::waitfor("the first line after the announcement", [&] {
      for (auto& h : heard()) all.push_back(h);
      return all.size() >= 3;
    }, 5000, [&] { return std::to_string(all.size()) + " things heard"; }));
  });
  EXPECT_EQ(all, (strings{chord, say(cp("Obrazovka")), say(padded("vitej u hry"))}));
}

INSTANTIATE_TEST_SUITE_P(ReviewWindowTest, OpeningKey, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "quick_tap" : "long_press"); });

TEST_F(ReviewWindowTest, TextBoxIsReadOnlyKeepsTheFocusAndHoldsTheScreenAsItWasWhenOpened) {
  print({"prvni", "druhy"});
  std::string frozen = padded("prvni") + "\r\n" + padded("druhy") + "\r\n";
  // Rows never written to are empty, not blank-filled, which is also why they are read as an empty
  // line.
  for (int i = 2; i < screenrows; ++i) frozen += "\r\n";
  // The text box separates lines with a single line feed where reviewtext uses a carriage return
  // and line feed. Two breaks after the words and 22 more make 24.
  const QString shown = QString::fromStdString(padded("prvni") + "\n" + padded("druhy") + "\n") + QString(22, '\n');
  review([&] {
    QPlainTextEdit* memo = reviewwindow->virtualscrmemo;
    EXPECT_TRUE(memo->isReadOnly());
    // Keys that would normally move the focus, type, delete or press a default button.
    for (auto [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Tab, Qt::ShiftModifier},
                                  std::pair{Qt::Key_X, Qt::NoModifier}, std::pair{Qt::Key_Delete, Qt::NoModifier},
                                  std::pair{Qt::Key_Return, Qt::NoModifier}}) {
      tap(key, modifiers);
      EXPECT_EQ(QApplication::focusWidget(), memo) << key;
      EXPECT_TRUE(reviewwindow->isVisible()) << key;
    }
    printtext("treti", 0);  // the screen changes under the open window
    EXPECT_EQ(memo->toPlainText(), shown);
    EXPECT_EQ(reviewtext(), frozen);
    heard();
  });
  // The window is only hidden by closing, so its properties can still be read here.
  EXPECT_EQ(reviewwindow->windowTitle(), QString::fromUtf8("Obrazovka"));
  EXPECT_EQ(reviewwindow->closebitbtn->text(), QString::fromUtf8("Za&vřít"));
  EXPECT_EQ(reviewwindow->closebitbtn->focusPolicy(), Qt::NoFocus);
}

// Arriving at an edge is silent apart from the line; only a press that cannot move any further
// clicks. Below the last row lies one more, empty line, the one after the final line break, and
// that is the lower edge.
TEST_F(ReviewWindowTest, UpAndDownClickOnEachFurtherPressAtTheFirstLineAndPastTheLast) {
  strings lines = numberedlines(screenrows);
  print(lines);
  auto line = [&](int n) { return say(padded(lines[std::size_t(n - 1)])); };
  const std::string empty = say(cp("prázdný řádek"));
  review([&] {
    runsteps({
        {"release of the opening Up", [] { release(Qt::Key_Up); }, {line(1)}},
        {"Up on the first line", [] { tap(Qt::Key_Up); }, {"click16", line(1)}},
        {"Up again", [] { tap(Qt::Key_Up); }, {"click16", line(1)}},
        {"Down", [] { tap(Qt::Key_Down); }, {line(2)}},
        {"Up back to the first line", [] { tap(Qt::Key_Up); }, {line(1)}},
    });
    for (int n = 2; n <= screenrows; ++n) {
      tap(Qt::Key_Down);
      EXPECT_EQ(heard(), strings{line(n)}) << "line " << n;
    }
    runsteps({
        {"Down past the last line", [] { tap(Qt::Key_Down); }, {empty}},
        {"Down again", [] { tap(Qt::Key_Down); }, {"click16", empty}},
        {"Up", [] { tap(Qt::Key_Up); }, {line(screenrows)}},
    });
  });
}

TEST_F(ReviewWindowTest, HeldArrowMovesOnEveryRepeatAndReadsOnlyWhereItIsLetGo) {
  strings lines = numberedlines(10);
  print(lines);
  review([&] {
    release(Qt::Key_Up);
    heard();
    keys::hold(window(), Qt::Key_Down, 3);
    EXPECT_EQ(heard(), strings{say(padded("radek 5"))});
  });
}

// For "ab" the caret goes from before a to before b, then onto the first filling blank. Ctrl+Home
// and Ctrl+End say nothing but still count as arriving, so the next press against that edge clicks
// at once. At the very end there is no character to speak and the click stands alone.
TEST_F(ReviewWindowTest, LeftRightHomeEndSpeakTheCharacterAfterTheCaretAndClickAtTheEndsOfTheText) {
  print({"ab"});
  review([&] {
    runsteps({
        {"release of the opening Up", [] { release(Qt::Key_Up); }, {say(padded("ab"))}},
        {"Left at the start, after Up arrived there", [] { tap(Qt::Key_Left); }, {"click16", say("a")}},
        {"Right", [] { tap(Qt::Key_Right); }, {say("b")}},
        {"Right onto a blank", [] { tap(Qt::Key_Right); }, {say("mezera")}},
        {"End stands before the line break", [] { tap(Qt::Key_End); }, {say(endofline)}},
        {"Right to the next, unwritten line", [] { tap(Qt::Key_Right); }, {say(endofline)}},
        {"Ctrl+End arrives at the end silently", [] { tap(Qt::Key_End, Qt::ControlModifier); }, {}},
        {"Right at the end: nothing after the caret", [] { tap(Qt::Key_Right); }, {"click16"}},
        {"End at the end", [] { tap(Qt::Key_End); }, {"click16"}},
        {"Left leaves the end", [] { tap(Qt::Key_Left); }, {say(endofline)}},
        {"Ctrl+Home arrives at the start silently", [] { tap(Qt::Key_Home, Qt::ControlModifier); }, {}},
        {"Home at the start", [] { tap(Qt::Key_Home); }, {"click16", say("a")}},
    });
  });
}

TEST_F(ReviewWindowTest, F2TellsTheCaretsLineAndColumnCountedFromOne) {
  struct Case {
    int language;
    const char* atstart;
    const char* inline2;
  };
  for (const Case& c : {Case{1000, "řádek 1, sloupec 1", "řádek 2, sloupec 5"},
                        Case{2000, "line 1, column 1", "line 2, column 5"}}) {
    settingsstate.langbase = c.language;
    print({"prvni radek", "druhy radek"});
    review([&] {
      release(Qt::Key_Up);
      heard();
      tap(Qt::Key_F2);
      EXPECT_EQ(heard(), strings{say(cp(c.atstart))});
      tap(Qt::Key_Down);
      // Down keeps the caret in column 1 and four moves to the right bring it to column 5.
      for (int i = 0; i < 4; ++i) tap(Qt::Key_Right);
      heard();
      tap(Qt::Key_F2);
      tap(Qt::Key_F2);  // F2 does not move the caret
      EXPECT_EQ(heard(), (strings{say(cp(c.inline2)), say(cp(c.inline2))}));
    });
  }
}

TEST_F(ReviewWindowTest, CtrlArrowsReadTheWordAfterTheCaretDeepInTheScreen) {
  strings lines = numberedlines(19);
  lines.push_back("hrac ma 21 bodu, bank 17");
  lines.push_back(" dalsi hra");
  print(lines);
  const auto right = [] { tap(Qt::Key_Right, Qt::ControlModifier); };
  const auto left = [] { tap(Qt::Key_Left, Qt::ControlModifier); };
  review([&] {
    release(Qt::Key_Up);
    for (int i = 0; i < 19; ++i) tap(Qt::Key_Down);
    heard();
    runsteps({
        {"to the second word", right, {say("ma")}},
        {"to the third", right, {say("21")}},
        {"a comma ends the word", right, {say("bodu")}},
        {"past the comma", right, {say("bank")}},
        {"the last word", right, {say("17")}},
        {"the end of the line stands on its line break", right, {}},
        {"the next line starts with a blank", right, {}},
        {"the word after it", right, {say("dalsi")}},
        {"where the caret stands", [] { tap(Qt::Key_F2); }, {say(cp("řádek 21, sloupec 2"))}},
        {"back to the line's start", left, {}},
        {"back to the end of the line before", left, {}},
        {"back to its last word", left, {say("17")}},
        {"back over blanks", left, {say("bank")}},
        {"back to the word before the comma", left, {say("bodu")}},
    });
  });
}

TEST_F(ReviewWindowTest, EscTheCloseButtonItsAcceleratorAndTheCloseBoxEachCloseWithTheTonesAndEndOfScreen) {
  struct Case {
    const char* what;
    std::function<void()> close;
  };
  const Case cases[] = {
      {"Esc", [] { tap(Qt::Key_Escape); }},
      {"close button", [] { QTest::mouseClick(reviewwindow->closebitbtn, Qt::LeftButton); }},
      {"Alt+V", [] { keys::altclick(window(), Qt::Key_V); }},
      {"close box", [] { window()->close(); }},
  };
  for (const Case& c : cases) {
    print({"prvni"});
    review([&] {
      bool open = true;
      // A way of closing may take effect only after the call has returned, so the steps wait for
      // the dialog's finished signal.
      auto finished = QObject::connect(reviewwindow, &QDialog::finished, [&] { open = false; });
      c.close();
      waitwhile(open);
      // The window outlives this case, while the handler refers to the local flag.
      QObject::disconnect(finished);
    });
    EXPECT_FALSE(reviewwindow->isVisible()) << c.what;
    EXPECT_EQ(reviewwindow->result(), QDialog::Rejected) << c.what;
    EXPECT_EQ(closing, (strings{chord, say(cp("konec obrazovky"))})) << c.what;
  }
}

TEST_F(ReviewWindowTest, Byte50730OfTheMemoryImageAtOneKeepsItClosedAndThePendingKey) {
  struct Case {
    std::uint8_t byte;
    bool opens;
  };
  // Only the value 1 blocks the review: 0 and 2 both let it open. When blocked, the pending key
  // stays and closing is empty, which proves that no tones or speech were heard either.
  for (const Case& c : {Case{1, false}, Case{0, true}, Case{2, true}}) {
    consolestate.ramimage[50730] = c.byte;
    consolestate.pendinginput = "\x82";
    EXPECT_EQ(review([] {}), c.opens) << int(c.byte);
    EXPECT_EQ(consolestate.pendinginput, c.opens ? "" : "\x82") << int(c.byte);
    EXPECT_EQ(closing.empty(), !c.opens) << int(c.byte);
  }
}

TEST_F(ReviewWindowTest, AnOpeningAskedForWhileTheWindowOpensDoesNothing) {
  // A key handled during the opening tones asks for the review again.
  bool returned = false;
  // Fires inside the outer call while its window is still hidden. The nested call must come back
  // at once, which is why the window is checked for being invisible right after it, and the
  // opening must hold one chord and not two.
  QTimer::singleShot(0, [&] {
    showscreenreview();
    returned = !reviewwindow->isVisible();
  });
  EXPECT_TRUE(review([] {}));
  EXPECT_TRUE(returned);
  EXPECT_EQ(opening, (strings{chord, say(cp("Obrazovka"))}));
  EXPECT_EQ(closing, (strings{chord, say(cp("konec obrazovky"))}));
  EXPECT_FALSE(reviewstate.reviewopen);
}

TEST_F(ReviewWindowTest, WithoutVoiceReadyTheKeysSayNothingAndEscStillCloses) {
  // As after switching the system voice off: the voice engine is there, but
  // voiceready is not set.
  speechstate.voiceready = false;
  print(numberedlines(3));
  review([] {
    // With a voice ready, the repeated Up on the first line would click and set the edge flag;
    // here it must do neither. The opening and closing texts are still spoken.
    for (auto [key, modifiers] : {std::pair{Qt::Key_Up, Qt::NoModifier}, std::pair{Qt::Key_Up, Qt::NoModifier},
                                  std::pair{Qt::Key_Up, Qt::NoModifier}, std::pair{Qt::Key_Right, Qt::NoModifier},
                                  std::pair{Qt::Key_Right, Qt::ControlModifier}, std::pair{Qt::Key_F2, Qt::NoModifier}}) {
      tap(key, modifiers);
      EXPECT_EQ(heard(), strings{}) << key;
    }
  });
  EXPECT_EQ(opening, (strings{chord, say(cp("Obrazovka"))}));
  EXPECT_EQ(closing, (strings{chord, say(cp("konec obrazovky"))}));
  EXPECT_FALSE(reviewstate.reviewatedge);
}

TEST_F(ReviewWindowTest, EveryKeyStopsTheSpeech) {
  print(numberedlines(3));
  review([] {
    standins::holds = true;
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_X, Qt::Key_Left, Qt::Key_PageDown}) {
      speaknowait("dlouha veta");
      processmessages();
      ASSERT_TRUE(speechstate.sapi4speaking);
      // The log is read directly with take() here, as heard() would filter out the very reset that
      // is expected. Clearing it first leaves only what the key causes.
      standins::take();
      // Pressed without a release, since letting go of a key can start a reading of its own.
      press(key);
      EXPECT_EQ(standins::take(), strings{"reset"}) << key;
      processmessages();
    }
    standins::holds = false;
  });
}

TEST_F(ReviewWindowTest, RoutingMovesTheCaretOnItsLineAndAnswersAsTheArrowsDo) {
  print({"prvni", "druhy radek"});
  int moves = 0;
  reviewchanged = [&] { ++moves; };
  review([&] {
    release(Qt::Key_Up);
    tap(Qt::Key_Down);
    heard();
    // Opening the review and moving by arrow may have been counted as well.
    moves = 0;
    // Columns are counted from 0 here, unlike in what F2 says: column 3 of "druhy radek" is the h.
    routereviewcaret(3);
    EXPECT_EQ(heard(), strings{say("h")});
    EXPECT_EQ(reviewlinetext(), padded("druhy radek"));
    EXPECT_EQ(reviewcaretcolumn(), 3);
    QTextCursor shown = reviewwindow->virtualscrmemo->textCursor();
    EXPECT_EQ(shown.blockNumber(), 1);
    EXPECT_EQ(shown.positionInBlock(), 3);
    // A column past the end is brought down to screencolumns, the place before the line break, and
    // it still counts as a move.
    routereviewcaret(500);
    EXPECT_EQ(reviewcaretcolumn(), screencolumns);
    EXPECT_EQ(heard(), strings{say(endofline)});
    EXPECT_EQ(moves, 2);
  });
  EXPECT_EQ(moves, 3);  // and once closed
}
