// The real main window, started offscreen the way the entry starts it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include "app/mainwindow.h"
#include "dialogs/environmentdialog.h"
#include "dialogs/soundsdialog.h"
#include "dialogs/aboutbox.h"
#include "app/entry.h"
#include "basic/program.h"
#include "base/settings.h"
#include "dialogs/inputdialog.h"
#include "braille/brailletable.h"
#include "console/input.h"
#include "console/memory.h"
#include "console/screen.h"
#include "formats/cp1250.h"
#include "formats/profile.h"
#include "audio/sounddevice.h"
#include "review/reviewwindow.h"
#include "screenreader/screenreader.h"
#include "dialogs/voicedialog.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "support/casename.h"
#include "support/keys.h"
#include "support/testsupport.h"
#include "support/waits.h"
#include "support/keys.h"
#include "support/standins.h"

using testsupport::cp;
using testsupport::readfile;
using testsupport::writefile;

namespace {

// Drives the application's real windows through start-up, menus, keyboard input, BASIC runs and
// exit, and checks the outcome in the widgets, in global state and in files on disk. Tests call
// start(), which may write a settings file and then creates and shows the windows, and afterwards
// reach them through globals such as mainwindow and reviewwindow. Console questions are answered
// by replacing consoleinput.showinputdialog, and reported errors are read from
// testsupport::messages. A test that starts a second time calls destroywindows() before the next
// start().
class MainWindowTest : public ::testing::Test {
 protected:
  // Data files are copied under their bare names into the current folder, so they must be in place
  // before start() opens them there. StartupStep relies on this and deletes single copies again to
  // make one step fail.
  void SetUp() override {
    // With an error code, copy_file reports a missing source or an existing target here instead of
    // throwing, so set-up goes on to the next file.
    std::error_code ec;
    for (const char* file : {"sounds.dat", "czech.zbt", "czech.zky", "english.zky", "slovak.zky"})
      std::filesystem::copy_file(testsupport::bindir() + "/" + file, file, ec);
    appstate.executablepath = testsupport::workdir() + "/zelkra";
    // The cursor is kept in the global console state and not in the window, so it is put home here
    // whatever ran before.
    consolestate.screencursor.setcolumn(0);
    consolestate.screencursor.setrow(0);
  }
  // The console input is reset while the windows still exist. A test's dialog lambda may hold
  // references to locals of the test body, which are already gone when TearDown runs.
  void TearDown() override {
    consoleinput.reset();
    destroywindows();
  }

  // With an empty argument no settings file is written, so one left by an earlier start in the
  // same test is read again. The ASSERT leaves only this helper: a caller continues after a failed
  // exposure.
  void start(const std::string& settings = "") {
    // The file has to exist before createwindows(), because captions, check marks and the key name
    // table already follow from it when the windows are up.
    if (!settings.empty()) writefile(settingsstate.settingsfile, settings);
    createwindows();
    mainwindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainwindow));
  }
};

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TEST_F(MainWindowTest, StartsWithTitleMenusAndABlankScreen) {
  start();
  EXPECT_TRUE(mainwindow && inputdialog && environmentdialog && voicedialog && soundsdialog && reviewwindow && aboutbox);
  EXPECT_EQ(mainwindow->windowTitle(), q("zelkra - Překladač Zelkra Basicu"));

  // One expected menu entry. The caption is compared with its & mnemonic, and an empty shortcut
  // means that the action has none.
  struct Item {
    QAction* action;
    const char* caption;
    const char* shortcut;
    bool enabled;
  };
  // Built after start(), since the rows hold pointers to live actions and one of them copies
  // voiceallowed as it stands now.
  const Item items[] = {
      {mainwindow->Programmenu->menuAction(), "&Program", "", true},
      {mainwindow->Startsubmenu, "&Spustit", "Ctrl+S", true},
      {mainwindow->openprogramitem, "&Otevřít program...", "Ctrl+O", true},
      {mainwindow->exitsubmenu, "Kon&ec", "", true},
      {mainwindow->settingsmenu->menuAction(), "Na&stavení", "", true},
      {mainwindow->braillekeyboarditem, "&Braillská klávesnice", "Ctrl+B", true},
      {mainwindow->soundssubmenu, "&Zvuky...", "Ctrl+D", true},
      {mainwindow->Voicesubmenu, "&Hlas...", "Ctrl+H", settingsstate.voiceallowed},
      {mainwindow->usesapi5submenu, "Používat hlas SA&PI5", "Ctrl+P", true},
      {mainwindow->environmentsubmenu, "Prostř&edí...", "Ctrl+E", true},
      {mainwindow->helpmenu->menuAction(), "Ná&pověda", "", true},
      {mainwindow->aboutsubmenu, "O progr&amu", "", true},
  };
  for (const auto& i : items) {
    EXPECT_EQ(i.action->text(), q(i.caption));
    // toString() gives the portable form by default, so the expected "Ctrl+S" does not depend on
    // the locale of the machine.
    EXPECT_EQ(i.action->shortcut().toString(), q(i.shortcut)) << i.caption;
    EXPECT_EQ(i.action->isEnabled(), i.enabled) << i.caption;
  }
  EXPECT_TRUE(mainwindow->usesapi5submenu->isVisible());
  EXPECT_FALSE(mainwindow->usesapi5submenu->isChecked());
  EXPECT_FALSE(mainwindow->braillekeyboarditem->isChecked());

  // 24 empty lines, and room for all 80 columns of each.
  EXPECT_EQ(mainwindow->printmemo->document()->blockCount(), 24);
  EXPECT_TRUE(mainwindow->printmemo->isReadOnly());
  QFontMetrics fm(mainwindow->printmemo->font());
  EXPECT_EQ(fm.horizontalAdvance(QString(80, 'i')), fm.horizontalAdvance(QString(80, 'M')))
      << "a monospace font";
  // The viewport is measured, not the widget, because frame and scroll bars take room that text
  // cannot use.
  EXPECT_GE(mainwindow->printmemo->viewport()->width(), fm.horizontalAdvance(QString(80, 'M')));
  EXPECT_GE(mainwindow->printmemo->viewport()->height(), fm.lineSpacing() * 24);

  // A first start creates the settings file; the image starts all zero.
  EXPECT_EQ(readfile(settingsstate.settingsfile).substr(0, 21), "[voice]\nvoiceallowed=");
  EXPECT_EQ(brailletable.keynamefile, "czech.zky");
  EXPECT_EQ(peek(100), 0);
  // No start-up step reported an error, even though the test supplied no settings.
  EXPECT_TRUE(testsupport::messages.empty());
}

// Language 2000 gives English captions and the English key names. The two other keys must show
// both as check marks and in the state behind them.
TEST_F(MainWindowTest, EnglishSettingsAndMarks) {
  start("[environment]\nlanguage=2000\n[Voice]\nSAPI5=1\n[keyboard]\nbraillekeys=1\n");
  EXPECT_EQ(mainwindow->windowTitle(), q("zelkra - Zelkra Basic Interpreter"));
  EXPECT_EQ(mainwindow->Programmenu->title(), q("&Program"));
  EXPECT_EQ(mainwindow->settingsmenu->title(), q("&Settings"));
  EXPECT_EQ(mainwindow->helpmenu->title(), q("Hel&p"));
  EXPECT_EQ(mainwindow->Startsubmenu->text(), q("&Start"));
  EXPECT_EQ(mainwindow->soundssubmenu->text(), q("&Sounds..."));
  EXPECT_EQ(mainwindow->Voicesubmenu->text(), q("&Voice..."));
  EXPECT_TRUE(mainwindow->usesapi5submenu->isChecked());
  EXPECT_TRUE(mainwindow->braillekeyboarditem->isChecked());
  EXPECT_TRUE(settingsstate.sapi5);
  EXPECT_TRUE(speechstate.voiceready);
  // voiceallowed stays true while the Voice item is disabled: with SAPI5 on, the item no longer
  // follows voiceallowed alone.
  EXPECT_TRUE(settingsstate.voiceallowed);
  EXPECT_FALSE(mainwindow->Voicesubmenu->isEnabled()) << "the system voice has no voice dialog";
  EXPECT_EQ(brailletable.keynamefile, "english.zky");
}

// Follows one choice from the key presses to the settings file and back through a second start,
// then tries a mode number outside the known ones.
TEST_F(MainWindowTest, ScreenReaderChoiceByKeyboardIsMarkedSavedAndReadAtStart) {
  start("[environment]\nlanguage=2000\n");
  EXPECT_EQ(mainwindow->screenreadermenu->title(), q("Screen &reader"));
  EXPECT_EQ(mainwindow->screenreaderautomaticitem->text(), q("&Automatic"));
  EXPECT_EQ(mainwindow->screenreaderownvoiceitem->text(), q("&Own voice for everything"));
  EXPECT_TRUE(mainwindow->screenreaderautomaticitem->isChecked()) << "the default";
  EXPECT_EQ(mainwindow->printmemo->accessibleName(), q("Screen"));
  EXPECT_EQ(inputdialog->inputedit->accessibleName(), q("Input line"));
  EXPECT_EQ(reviewwindow->virtualscrmemo->accessibleName(), q("Screen review"));
  // A text box's viewport reports the box's focus as its own, so a screen
  // reader may take it for the focused object: it carries the box's name.
  for (QPlainTextEdit* box : {mainwindow->printmemo, reviewwindow->virtualscrmemo}) {
    // The interface belongs to Qt's accessibility cache, so the test does not delete it.
    QAccessibleInterface* viewport = QAccessible::queryAccessibleInterface(box->viewport());
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->text(QAccessible::Name), box->accessibleName());
  }

  // Alt+S opens Settings, R its Screen reader submenu, O the second choice.
  keys::altclick(mainwindow->windowHandle(), Qt::Key_S);
  // An open menu is a window of its own and the next key is sent to its window handle, so each
  // menu must be visible before its key goes out.
  ASSERT_TRUE(testsupport::waitfor("the Settings menu open", [] { return mainwindow->settingsmenu->isVisible(); }));
  keys::click(mainwindow->settingsmenu->windowHandle(), Qt::Key_R);
  ASSERT_TRUE(testsupport::waitfor("the Screen reader submenu open",
                                   [] { return mainwindow->screenreadermenu->isVisible(); }));
  keys::click(mainwindow->screenreadermenu->windowHandle(), Qt::Key_O);
  ASSERT_TRUE(testsupport::waitfor("the own voice chosen",
                                   [] { return settingsstate.screenreadermode == ownvoiceforall; }));
  EXPECT_TRUE(mainwindow->screenreaderownvoiceitem->isChecked());
  EXPECT_FALSE(mainwindow->screenreaderautomaticitem->isChecked());
  EXPECT_NE(readfile(settingsstate.settingsfile).find("[screenreader]\nmode=1"), std::string::npos);

  destroywindows();
  // The mode in memory is set back to automatic, so that ownvoiceforall after the next start can
  // only have come from the file.
  settingsstate.screenreadermode = automaticmode;
  // Called without settings on purpose: an argument would replace the file that the menu choice
  // has just written.
  start();
  EXPECT_EQ(settingsstate.screenreadermode, ownvoiceforall);
  EXPECT_TRUE(mainwindow->screenreaderownvoiceitem->isChecked());
  // A mode this version does not know reads as automatic.
  destroywindows();
  // Memory still holds ownvoiceforall at this point, so reading mode 2 must actively set automatic
  // and not merely leave the old value.
  start("[screenreader]\nmode=2\n");
  EXPECT_EQ(settingsstate.screenreadermode, automaticmode);
  EXPECT_TRUE(mainwindow->screenreaderautomaticitem->isChecked());
}

// The fixed parts of a text remain when the translated part is empty: the title keeps its "zelkra
// - " prefix, and the key name file is reduced to its extension.
TEST_F(MainWindowTest, UnknownLanguageGivesEmptyTexts) {
  start("[environment]\nlanguage=4000\n");
  EXPECT_EQ(mainwindow->windowTitle(), q("zelkra - "));
  EXPECT_EQ(mainwindow->Startsubmenu->text(), QString());
  EXPECT_EQ(brailletable.keynamefile, ".zky");
}

// Each start-up step that fails is reported alone: the steps that do not
// need it still run, and the window opens.
struct StartupCase {
  // Becomes the test's name through casename::of, so it has to differ from case to case.
  const char* what;
  // Runs after SetUp has copied the data files and before start() reads them.
  std::function<void()> breakit;
  const char* reported;
  // Which parts are still expected to be loaded after the failure: the memory image, the sounds,
  // the braille table and the key names.
  bool memory, waves, table, names;
};
// Adds the parameter to the same fixture, so the copied files and the TearDown apply to each case
// as well.
class StartupStep : public MainWindowTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupStep, StartupErrorIsReportedAndTheUnrelatedStepsStillRun) {
  const StartupCase& c = GetParam();
  // remove_all takes a file, a folder or nothing at all, which leaves the name free for the mkdir
  // of the unreadable case.
  std::filesystem::remove_all("ram.dat");
  // An image filled with 5 can be told from the all-zero memory of a plain start. ramimage[0] == 5
  // below therefore means that the file was really loaded.
  if (c.memory) writefile("ram.dat", std::string(65536, '\x05'));
  c.breakit();
  start();
  // Exactly one message: a failed step must not set off further reports from the others. The
  // ASSERT also guards the index in the next line.
  ASSERT_EQ(testsupport::messages.size(), 1u);
  EXPECT_NE(testsupport::messages[0].find(c.reported), std::string::npos) << testsupport::messages[0];
  EXPECT_EQ(consolestate.ramimage[0] == 5, c.memory);
  EXPECT_EQ(wavebank::loaded(), c.waves);
  EXPECT_EQ(brailletable.brlcharcount > 0, c.table);
  EXPECT_EQ(!speechstate.keynames[0].name.empty(), c.names);
  EXPECT_TRUE(mainwindow->isVisible());
  EXPECT_TRUE(mainwindow->Startsubmenu->isEnabled());
}

// A folder named ram.dat makes reading fail even for root, which a file without read permission
// would not. The other two cases remove one file each, and just the flag that belongs to it is
// false.
INSTANTIATE_TEST_SUITE_P(
    MainWindowTest, StartupStep,
    ::testing::Values(
        StartupCase{"ram.dat unreadable", [] { ::mkdir("ram.dat", 0755); }, "ram.dat", false, true, true, true},
        StartupCase{"braille table missing", [] { std::filesystem::remove("czech.zbt"); }, "File not found", true, true,
                    false, true},
        StartupCase{"key names missing", [] { std::filesystem::remove("czech.zky"); }, "File not found", true, true,
                    true, false}),
    [](const auto& info) { return casename::of(info.param.what); });

// The run happens inside the key click and inside trigger(), so its results can be checked
// directly after each call returns.
TEST_F(MainWindowTest, StartFromTheKeyboardRunsAndPrintsReady) {
  start();
  // Short silent games: every dollar on one card, then no to every question.
  settingsstate.zelkrasounds = false;
  settingsstate.voiceallowed = false;
  // Returning true accepts the line, so every question put through the dialog gets 100.
  consoleinput.showinputdialog = [](std::string& line) {
    line = "100";
    return true;
  };
  // The game is busy inside the call that started it, so single keys have to come from a timer. It
  // refills pendinginput only when that is empty, so unread keys do not pile up.
  QTimer keys;
  QObject::connect(&keys, &QTimer::timeout, [] {
    if (consolestate.pendinginput.empty()) consolestate.pendinginput = "n";
  });
  keys.start(1);

  // Qt matches a window's shortcuts only while that window is active, so Ctrl+S would have no
  // effect without this wait.
  QApplication::setActiveWindow(mainwindow);
  ASSERT_TRUE(QTest::qWaitForWindowActive(mainwindow));
  keys::click(mainwindow->windowHandle(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(appstate.startedonce);
  // The ready line is the one above the cursor, so the row must be large enough for the
  // subtraction below to stay a valid index.
  ASSERT_GT(consolestate.screencursor.getrow(), 1);
  // A screen line always fills 80 columns: the 6 letters of "hotovo" and 74 blanks.
  EXPECT_EQ(consolestate.screenlines[consolestate.screencursor.getrow() - 1u], "hotovo" + std::string(74, ' '));
  EXPECT_EQ(consolestate.screencursor.getcolumn(), 0);

  // A second run, started with the cursor in mid-line, ends the same way.
  consolestate.screencursor.setcolumn(30);
  mainwindow->Startsubmenu->trigger();
  const int row = consolestate.screencursor.getrow() - 1;
  // The blank after the word is part of the check: the text must begin in column 0 and end there,
  // although the cursor stood in column 30 when the run began.
  EXPECT_EQ(consolestate.screenlines[std::size_t(row)].substr(0, 7), "hotovo ");
  for (QAction* a : {mainwindow->Startsubmenu, mainwindow->soundssubmenu, mainwindow->environmentsubmenu,
                     mainwindow->Voicesubmenu, mainwindow->usesapi5submenu, mainwindow->helpmenu->menuAction()})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  // Rows and text blocks both count from 0, so the same number finds the line in the widget and in
  // screenlines.
  EXPECT_EQ(mainwindow->printmemo->document()->findBlockByNumber(row).text(),
            QString("hotovo") + QString(74, ' '));
}

namespace {

// Plays a short silent game from the Start item: every dollar on the bet,
// then no to each question (any key but yes).
void playquietgame() {
  settingsstate.zelkrasounds = false;
  consoleinput.showinputdialog = [](std::string& line) {
    line = "100";
    return true;
  };
  // The timer is local and stops when this function returns, after the game is over. The dialog
  // lambda captures nothing and stays installed until TearDown resets it.
  QTimer keys;
  QObject::connect(&keys, &QTimer::timeout, [] {
    if (consolestate.pendinginput.empty()) consolestate.pendinginput = "n";
  });
  keys.start(1);
  mainwindow->Startsubmenu->trigger();
}

// The screen is held in CP1250 while the expected texts here are UTF-8, so lines are converted
// before they are searched. Padding blanks are left in.
std::string screentext() {
  std::string text;
  for (const std::string& line : consolestate.screenlines) text += cp1250toutf8(line) + "\n";
  return text;
}

}  // namespace

// The saved voice is the Czech Anna in each case. A game in English or Slovak moves to a voice of
// that language unless the user chose Anna in the dialog; then she stays and is only told the
// language.
TEST_F(MainWindowTest, AGameInTheInterfaceLanguageIsSpokenInAVoiceOfIt) {
  struct Case {
    const char* name;
    const char* settings;  // the environment
    bool chosen;           // the user chose the voice in the voice dialog
    const char* voice;     // selected for the game
    const char* language;  // the system voice is told; "" nothing
    const char* line;      // on the screen after the game
  };
  // One section: "voice" and "Voice" are one name, and the first holds the keys.
  const std::string voices = "[voice]\nvoiceallowed=1\nperson=Anna\n";
  const Case cases[] = {
      {"English", "[environment]\nlanguage=2000\ngamelanguage=1\n", false, "Olga", "en", "Evaluation:"},
      {"Slovak", "[environment]\nlanguage=3000\ngamelanguage=1\n", false, "Petr", "sk", "Vyhodnotenie:"},
      {"a voice the user chose stays", "[environment]\nlanguage=2000\ngamelanguage=1\n", true, "Anna", "en",
       "Evaluation:"},
      {"the Czech game keeps the voice", "[environment]\nlanguage=2000\n", false, "Anna", "", "Vyhodnocení:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Names and languages are paired by position: Petr is the Slovak voice and Olga the English
    // one.
    standins::voicenames = {"Anna", "Jakub", "Petr", "Olga"};
    standins::voicelanguages = {"cs", "cs", "sk", "en"};
    speechstate.makevoiceenumerator = [] { return std::make_unique<standins::enumerator>(); };
    speechstate.makesystemvoice = [] { return std::make_unique<standins::voice>(); };
    destroywindows();
    std::filesystem::remove(settingsstate.settingsfile);
    // "chosen=1" has to come last, because the text before it ends inside the [voice] section and
    // the key must land there.
    start(c.settings + voices + (c.chosen ? "chosen=1\n" : ""));
    // Takes away what was said during start-up, so that the second take() holds only the game's
    // speech.
    standins::take();
    playquietgame();
    ASSERT_TRUE(speechstate.selectedmode.has_value());
    EXPECT_EQ(speechstate.selectedmode->name, c.voice);
    const std::vector<std::string> said = standins::take();
    const bool told = std::find(said.begin(), said.end(), std::string("language:") + c.language) != said.end();
    EXPECT_EQ(told, *c.language != 0);
    EXPECT_NE(screentext().find(c.line), std::string::npos) << screentext();
    // Selecting Olga or Petr for one game must not be written back as the user's own voice.
    EXPECT_EQ(readprofilestring(settingsstate.settingsfile, "Voice", "person", ""), "Anna") << "the user's voice is kept";
  }
  // The list is a global that outlives this test, so it is emptied here.
  standins::voicelanguages.clear();
}

TEST_F(MainWindowTest, HowToPlayShowsTheRulesInTheReviewWindow) {
  start("[environment]\nlanguage=2000\ngamelanguage=1\n");
  EXPECT_EQ(mainwindow->howtoplayitem->text(), q("How to &play"));
  EXPECT_EQ(mainwindow->helpmenu->actions().indexOf(mainwindow->howtoplayitem), 0);
  QString title, text;
  // Set up before the trigger, because the rules have to be read while they are shown. Title and
  // text are copied to locals: the same window goes back to its own title afterwards.
  keys::closewhenshown close(reviewwindow, [&] {
    title = reviewwindow->windowTitle();
    text = reviewwindow->virtualscrmemo->toPlainText();
  });
  mainwindow->howtoplayitem->trigger();
  EXPECT_TRUE(close.shown());
  EXPECT_EQ(title, q("How to play"));
  EXPECT_TRUE(text.startsWith(q("Rada 21 is twenty-one"))) << text.toStdString();
  EXPECT_TRUE(text.contains(q("Press y for yes"))) << text.toStdString();
  EXPECT_EQ(reviewwindow->windowTitle(), q("Screen")) << "the screen review keeps its own title";
}

// Beside a screen reader the screen's caret waits on an empty line, which
// the reader reads when the screen gets the focus back. The reader asks for
// the caret and then for the text at it: the caret's place must be an empty
// line before and after any output between the two calls.
TEST_F(MainWindowTest, BesideAScreenReaderTheCaretWaitsWhereNoOutputComes) {
  start();
  // Set by hand after the start, so the test needs no real screen reader.
  screenreaderstate.running = true;
  auto print = [](const char* line) {
    consolestate.separatormode = 0;
    writescreen(cp(line));
  };
  print("Dobrá, hrajeme tedy o 10 dolarů");
  QPlainTextEdit* memo = mainwindow->printmemo;
  // A plain offset into the document. It keeps its meaning as long as the text before it does not
  // change, which is what the loop checks.
  const int caret = memo->textCursor().position();
  EXPECT_TRUE(memo->textCursor().block().text().isEmpty());
  // Lines printed below, then enough for the screen to scroll.
  for (int i = 0; i < 30; ++i) {
    print("Teď chvíli počkej, míchám karty.");
    // Looks up the line at the remembered offset and not at the current cursor, since a reader may
    // still hold the place it asked for earlier. Thirty lines are more than the 24 rows, so
    // scrolling is covered too.
    EXPECT_TRUE(memo->document()->findBlock(caret).text().isEmpty()) << "the caret's place became line " << i;
    EXPECT_EQ(memo->textCursor().position(), caret);
  }
  screenreaderstate.running = false;
  // Redraws with the flag off; the additional empty line for the caret must then be gone.
  mainwindow->showscreen();
  EXPECT_EQ(memo->document()->blockCount(), 24) << "without a screen reader, the 24 lines alone";
}

TEST_F(MainWindowTest, ExceptionReachingTheEventLoopIsShownAndSurvived) {
  start();
  // The zero timer fires only once waitfor runs the event loop, so the exception rises through
  // Qt's event delivery and not through the test body.
  QTimer::singleShot(0, mainwindow, [] { throw std::runtime_error("Wave 'snd19' not found"); });
  EXPECT_TRUE(testsupport::waitfor("the exception's message", [] { return !testsupport::messages.empty(); }));
  ASSERT_EQ(testsupport::messages.size(), 1u);
  EXPECT_EQ(testsupport::messages[0], "Wave 'snd19' not found");
  EXPECT_TRUE(mainwindow->isVisible());
}

TEST_F(MainWindowTest, ExitWhileIdleSavesTheImageAndCloses) {
  start();
  consolestate.ramimage[7] = 42;
  // Queued, so that the exit runs from the event loop as a menu click would, and not inside this
  // call.
  QMetaObject::invokeMethod(mainwindow, [] { mainwindow->exitsubmenuClick(); }, Qt::QueuedConnection);
  EXPECT_TRUE(testsupport::waitfor("the main window to close", [] { return !mainwindow->isVisible(); }));
  std::string saved = readfile("ram.dat");
  // The whole 64 KB image must be written; the ASSERT also keeps the index below in range.
  ASSERT_EQ(saved.size(), 65536u);
  EXPECT_EQ(saved[7], 42);
}

// The folder named ram.dat is made only after start(), so that loading succeeds and just the save
// on exit fails.
TEST_F(MainWindowTest, ExitThatCannotSaveKeepsRunning) {
  start();
  ::mkdir("ram.dat", 0755);
  QMetaObject::invokeMethod(mainwindow, [] { mainwindow->exitsubmenuClick(); }, Qt::QueuedConnection);
  EXPECT_TRUE(testsupport::waitfor("the failed save's message", [] { return !testsupport::messages.empty(); }));
  ASSERT_EQ(testsupport::messages.size(), 1u);
  EXPECT_EQ(testsupport::messages[0], "Unable to write to ram.dat");
  EXPECT_TRUE(mainwindow->isVisible());

  // The close box takes the same path.
  mainwindow->close();
  // A failed save also refuses the close event, so the window stays and a second message is added
  // to the first.
  EXPECT_TRUE(mainwindow->isVisible());
  EXPECT_EQ(testsupport::messages.size(), 2u);
}

TEST_F(MainWindowTest, ExitDuringARunEndsAtOnceAfterSaving) {
  start();
  // The block runs in a child process, so its exit and its change to ramimage do not reach this
  // one. The saved file is the only trace left to check.
  EXPECT_EXIT(
      {
        consolestate.ramimage[1] = 9;
        mainwindow->Startsubmenu->setEnabled(false);  // as while a run is under way
        mainwindow->exitsubmenuClick();
      },
      ::testing::ExitedWithCode(0), "");
  // The length 2 is needed because the text begins with a zero byte, at which a plain C string
  // would end.
  EXPECT_EQ(readfile("ram.dat").substr(0, 2), std::string("\0\x09", 2));
}

namespace {

// The screen's lines from the first through the last that is not blank,
// in UTF-8, without the blanks that pad a written line.
std::vector<std::string> shownlines() {
  std::vector<std::string> lines;
  for (const std::string& line : consolestate.screenlines) {
    std::string text = cp1250toutf8(line);
    // For a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased. "hotovo" with its padding is cut at index 6.
    text.erase(text.find_last_not_of(' ') + 1);
    lines.push_back(text);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // Blank lines between written ones are kept as empty strings; only those at the end were
  // dropped.
  return lines;
}

}  // namespace

TEST_F(MainWindowTest, ABasicProgramRunsWithTheItemsDisabledAndEndsReady) {
  start();
  settingsstate.zelkrasounds = false;
  settingsstate.voiceallowed = false;
  writefile("hello.bas", "10 INPUT \"Jméno\"; N$\r\n20 PRINT \"Ahoj \"; N$\r\n");
  bool disabled = false;
  // Called while the program waits at INPUT, which is the moment to see the items disabled. The
  // result is stored and checked after the run.
  consoleinput.showinputdialog = [&disabled](std::string& line) {
    disabled = !mainwindow->Startsubmenu->isEnabled() && !mainwindow->openprogramitem->isEnabled() &&
               !mainwindow->soundssubmenu->isEnabled() && mainwindow->running();
    // The answer is handed over in CP1250, the encoding of the screen lines.
    line = cp("Eva");
    return true;
  };
  mainwindow->runprogramfile(testsupport::workdir() + "/hello.bas");
  EXPECT_TRUE(disabled);
  EXPECT_EQ(shownlines(), (std::vector<std::string>{"Jméno?", "Ahoj Eva", "hotovo"}));
  EXPECT_TRUE(mainwindow->Startsubmenu->isEnabled() && mainwindow->openprogramitem->isEnabled());
  EXPECT_FALSE(mainwindow->running());
  EXPECT_TRUE(appstate.startedonce);
}

// Covers a missing file, a folder, a syntax error and a file whose length passes sourcebytes by
// the 7 bytes of "10 REM" and the line end.
TEST_F(MainWindowTest, AFileThatCannotBeReadOrParsedIsSaidAndTheWindowStaysReady) {
  start();
  settingsstate.zelkrasounds = false;
  settingsstate.voiceallowed = false;
  writefile("broken.bas", "10 PRINT 1\n20 PRINT (\n");
  // A file over the bound is refused whole, read only to one byte past it.
  writefile("huge.bas", "10 REM" + std::string(basicstate.limits.sourcebytes, ' ') + "\n");
  std::filesystem::create_directory("folder.bas");
  for (const char* file : {"missing.bas", "folder.bas", "broken.bas", "huge.bas"})
    mainwindow->runprogramfile(testsupport::workdir() + "/" + file);
  EXPECT_EQ(shownlines(), (std::vector<std::string>{"Program nelze přečíst: missing.bas", "hotovo",
                                                    "Program nelze přečíst: folder.bas", "hotovo",
                                                    "Chyba syntaxe na řádku 20", "hotovo",
                                                    "Nedostatek paměti", "hotovo"}));
  EXPECT_TRUE(mainwindow->Startsubmenu->isEnabled() && mainwindow->openprogramitem->isEnabled());
  // These errors belong on the console, so no message box may appear as well.
  EXPECT_TRUE(testsupport::messages.empty());
}

// A runaway program stops at Escape while it waits for nothing, and at
// Ctrl+Break while it polls for a key, where Escape is the key it gets.
TEST_F(MainWindowTest, EscapeAndCtrlBreakStopARunningProgram) {
  start();
  settingsstate.zelkrasounds = false;
  settingsstate.voiceallowed = false;
  QApplication::setActiveWindow(mainwindow);
  ASSERT_TRUE(QTest::qWaitForWindowActive(mainwindow));
  writefile("loop.bas", "10 PRINT \"loop\"\n20 GOTO 20\n");
  writefile("poll.bas",
            "10 K$ = INKEY$ : IF K$ = \"\" THEN 10\n"
            "20 PRINT ASC(K$)\n"
            "30 K$ = INKEY$ : GOTO 30\n");
  struct press {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool whenpolling;  // sent while the program polls for a key, else while it runs
  };
  struct step {
    const char* file;
    std::vector<press> keys;
    std::vector<std::string> screen;
  };
  const step steps[] = {
      {"loop.bas", {{Qt::Key_Escape, {}, false}}, {"loop", "Přerušeno na řádku 20", "hotovo"}},
      {"poll.bas", {{Qt::Key_Escape, {}, true}, {Qt::Key_Pause, Qt::ControlModifier, true}},
       {"27", "Přerušeno na řádku 30", "hotovo"}},
  };
  for (const step& st : steps) {
    // Clears the previous program's output, so that shownlines() holds this step's lines alone.
    clearscreenhome();
    std::size_t next = 0;
    QTimer keysender;
    QObject::connect(&keysender, &QTimer::timeout, [&] {
      // Ticks before the program runs, or after the last key, do nothing; the second test also
      // keeps the index in range.
      if (!basicstate.running || next >= st.keys.size()) return;
      if (st.keys[next].whenpolling && !basicstate.polling) return;
      // The key is copied and next moved on before the click, so a tick that comes while the click
      // is handled cannot send the same key twice.
      const press p = st.keys[next++];
      keys::click(mainwindow->windowHandle(), p.key, p.mods);
    });
    keysender.start(1);
    // Neither program ends by itself, so this call returns only when the stop key has worked.
    mainwindow->runprogramfile(testsupport::workdir() + "/" + st.file);
    // Fails if the program stopped before all its keys were sent, for instance if Escape had
    // already ended poll.bas.
    EXPECT_EQ(next, st.keys.size()) << st.file;
    EXPECT_EQ(shownlines(), st.screen) << st.file;
  }
}
