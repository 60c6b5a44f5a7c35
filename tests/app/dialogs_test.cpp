// The environment and sounds dialogs and the about box, opened by their menu
// commands in the real application and answered by keys scheduled before
// the command that opens them. Speech goes to the recording stand-ins; the
// sounds play on the null device.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>

#include "dialogs/aboutbox.h"
#include "app/entry.h"
#include "dialogs/environmentdialog.h"
#include "app/mainwindow.h"
#include "dialogs/soundsdialog.h"
#include "base/settings.h"
#include "base/texts.h"
#include "ui/qtstrings.h"
#include "formats/profile.h"
#include "audio/sounddevice.h"
#include "ui/ui.h"
#include "sound/sound.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "support/keys.h"
#include "support/standins.h"
#include "support/testsupport.h"

using strings = std::vector<std::string>;
using testsupport::cp;
using testsupport::readfile;
using testsupport::writefile;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// A null widget gives "(none)", so a lost focus or an unchecked group shows up as a failed
// comparison instead of a crash.
std::string name(const QWidget* w) { return w ? w->objectName().toStdString() : "(none)"; }

// A modal dialog is answered by steps that run once it is in front.
void whenshown(QDialog* dialog, std::function<void()> steps) {
  // Polls every 5 ms by scheduling itself again until the dialog is in front. The QPointer turns
  // null when the dialog is destroyed, which ends the chain.
  QTimer::singleShot(5, [dialog = QPointer<QDialog>(dialog), steps] {
    if (!dialog) return;
    // Visible alone is not enough: until the window is active, the focus the steps read and type
    // into is not yet in the dialog.
    if (dialog->isVisible() && dialog->isActiveWindow())
      steps();
    else
      whenshown(dialog, steps);
  });
}

// The key goes to the dialog's window, not to a chosen control, so the focus decides who receives
// it, as with real typing. Call it only from scheduled steps, when the native window exists.
void key(QDialog* dialog, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  keys::click(dialog->windowHandle(), k, modifiers);
}

std::string focused() { return name(QApplication::focusWidget()); }

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This form of copy_file throws if the target exists, so each test has to begin in a directory
    // without sounds.dat.
    std::filesystem::copy_file(testsupport::bindir() + "/sounds.dat", "sounds.dat");
    appstate.executablepath = testsupport::workdir() + "/zelkra";
    standins::useforengines();
  }
  // The windows go before the sound objects, and events still queued are handled before the record
  // is emptied, so nothing spoken on the way out reaches the next test.
  void TearDown() override {
    destroywindows();
    freesoundobjects();
    processmessages();
    standins::take();
  }

  // The application as it starts with this settings file.
  void start(const std::string& settings) {
    // A test may call start() repeatedly, so the old windows go first. The file has to be written
    // before createwindows(), because the settings are read from it during the start.
    destroywindows();
    writefile(settingsstate.settingsfile, settings);
    createwindows();
    mainwindow->show();
    QApplication::setActiveWindow(mainwindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainwindow));
    // Each test tone ends its wait through the main window's timer: what
    // plays then, and at which volume, is what the user hears.
    tones.clear();
    // With mainwindow as the context object the connection ends with that window, so a second
    // start() does not record each tone twice.
    QObject::connect(mainwindow->Timer, &QTimer::timeout, mainwindow, [this] {
      wave* w = wavebank::find("snd11");
      tones.push_back({settingsstate.sndvolume, w && w->playing()});
    });
    // Emptied last, so messages and speech from the start itself do not count in the test.
    testsupport::messages.clear();
    standins::take();
  }

  // The offscreen platform gives the focus back to no window when a dialog
  // closes; a window manager would give it to the main window.
  void command(Qt::Key shortcut) {
    QApplication::setActiveWindow(mainwindow);
    // A failed ASSERT returns from this function only: the shortcut is then not sent, but the
    // calling test goes on to its own checks.
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainwindow));
    keys::click(mainwindow->windowHandle(), shortcut, Qt::ControlModifier);
  }

  // The default "(absent)" tells a key that was never written from one stored with an empty value.
  std::string stored(const char* section, const char* keyname) {
    return readprofilestring(settingsstate.settingsfile, section, keyname, "(absent)");
  }

  struct tone {
    int volume;
    // True only if snd11 is loaded and still playing at the moment the timer fires.
    bool heard;
  };
  std::vector<tone> tones;
};

// What the environment dialog shows at one moment.
struct environmentview {
  std::string item, title, group, ok, cancel;
  // Lets one EXPECT_EQ compare the checked item and all captions together; the operator<< below
  // prints both sides when they differ.
  bool operator==(const environmentview&) const = default;
};

// The captions come back as code page 1250 bytes, the form cp() gives the expected texts.
environmentview lookatenvironment() {
  EnvironmentDialog* f = environmentdialog;
  QAbstractButton* item = f->languageitems->checkedButton();
  return {name(item), fromqstring(f->windowTitle()), fromqstring(f->languagergroup->title()),
          fromqstring(f->okbitbtn->text()), fromqstring(f->cancelbitbtn->text())};
}

// Converted to UTF-8 so that a failure message is readable. It must stay in the namespace of
// environmentview for GoogleTest to find it.
std::ostream& operator<<(std::ostream& os, const environmentview& v) {
  return os << v.item << " | " << cp1250toutf8(v.title) << " | " << cp1250toutf8(v.group) << " | "
            << cp1250toutf8(v.ok) << " | " << cp1250toutf8(v.cancel);
}

// The ampersands belong to the expected values, because title() and text() return the accelerator
// marks too.
const environmentview czech{"language1000", cp("Nastavení prostředí"), "&jazyk", "&Ok", cp("Zrušit")};
const environmentview english{"language2000", "environment settings", "&Language", "&OK", "Cancel"};

using EnvironmentDialogTest = DialogsTest;
using SoundsDialogTest = DialogsTest;
using AboutBoxTest = DialogsTest;

}  // namespace

TEST_F(EnvironmentDialogTest, OpensInTheStoredLanguageAndSpeaksTheChosenOneAtOnce) {
  start("[environment]\nlanguage=2000\n");
  environmentview opened, chosen;
  std::string focus;
  QString groupname, okname;
  whenshown(environmentdialog, [&] {
    opened = lookatenvironment();
    focus = focused();
    // Up moves the check from language2000 to language1000. The second look is taken with the
    // dialog still open, so the captions must have changed without OK.
    key(environmentdialog, Qt::Key_Up);
    chosen = lookatenvironment();
    groupname = environmentdialog->languagergroup->accessibleName();
    okname = environmentdialog->okbitbtn->accessibleName();
    key(environmentdialog, Qt::Key_Return);
  });
  command(Qt::Key_E);
  EXPECT_EQ(opened, english);
  EXPECT_EQ(focus, "language2000");
  EXPECT_EQ(chosen, czech);
  // Accessible names carry no ampersand, unlike the captions "&jazyk" and "&Ok".
  EXPECT_EQ(groupname, q("jazyk"));
  EXPECT_EQ(okname, q("Ok"));
  EXPECT_EQ(stored("environment", "language"), "1000");
  // The notice is already in Czech, the language just chosen, although the program started in
  // English.
  EXPECT_EQ(testsupport::messages, strings{cp("Provedené změny se projeví až poté, co znovu spustíte program.")});
  EXPECT_EQ(settingsstate.langbase, 1000);
}

TEST_F(EnvironmentDialogTest, OkWithoutAChangeWritesTheLanguageAgainAndSaysNothing) {
  // The file names no language, so the start falls back to 1000, and OK adds the key that was
  // missing.
  start("[sounds]\nsndvolume=0\n");
  whenshown(environmentdialog, [] { key(environmentdialog, Qt::Key_Return); });
  command(Qt::Key_E);
  EXPECT_EQ(stored("environment", "language"), "1000");
  EXPECT_EQ(testsupport::messages, strings{});
}

TEST_F(EnvironmentDialogTest, CancelKeepsTheChosenLanguageForThisRunOnly) {
  const std::string settings = "[environment]\nlanguage=1000\n[voice]\nvoiceallowed=1\n";
  start(settings);
  whenshown(environmentdialog, [] {
    key(environmentdialog, Qt::Key_Down);
    key(environmentdialog, Qt::Key_Escape);
  });
  command(Qt::Key_E);
  // Compares the whole file, so Cancel may neither add a key nor reorder one.
  EXPECT_EQ(readfile(settingsstate.settingsfile), settings);
  EXPECT_EQ(settingsstate.langbase, 2000);
  EXPECT_EQ(loadtext(txt::ready), "ready") << "texts fetched from now on are English";
  EXPECT_EQ(testsupport::messages, strings{});

  // Opened again, the dialog shows the language kept; OK now stores it,
  // and the next start will differ from this one, which the user is told.
  environmentview reopened;
  whenshown(environmentdialog, [&] {
    reopened = lookatenvironment();
    // Nothing is changed in this second opening, yet the notice is due: the language is compared
    // with the one at the start, 1000, not with the one the dialog opened with, 2000.
    key(environmentdialog, Qt::Key_Return);
  });
  command(Qt::Key_E);
  EXPECT_EQ(reopened, english);
  EXPECT_EQ(stored("environment", "language"), "2000");
  EXPECT_EQ(testsupport::messages, strings{"Your changes will be applied after you restart the program."});

  // A start reads the stored language again.
  start(settings);
  // start() has put language=1000 back over the 2000 that OK stored, so the change of langbase
  // from 2000 to 1000 comes from the file.
  EXPECT_EQ(settingsstate.langbase, 1000);
}

TEST_F(EnvironmentDialogTest, TheGameLanguageIsChosenBesideTheInterfaceLanguage) {
  // chosen=1 is there so that the 0 expected after OK is a visible change.
  start("[environment]\nlanguage=2000\n[Voice]\nchosen=1\n");
  std::string group, czechitem, interfaceitem;
  // checkedId() also gives -1 when no item is checked, so neither that nor steps that never ran
  // can pass for a real item.
  int shown = -1;
  whenshown(environmentdialog, [&] {
    shown = environmentdialog->gamelanguageitems->checkedId();
    group = fromqstring(environmentdialog->gamelanguagergroup->title());
    czechitem = fromqstring(environmentdialog->gamelanguageitems->button(czechgame)->text());
    interfaceitem = fromqstring(environmentdialog->gamelanguageitems->button(interfacegame)->text());
    environmentdialog->gamelanguageitems->button(interfacegame)->click();
    key(environmentdialog, Qt::Key_Return);
  });
  command(Qt::Key_E);
  EXPECT_EQ(shown, czechgame) << "the default";
  EXPECT_EQ(group, "&Game language");
  EXPECT_EQ(czechitem, "&Czech, as the notetaker");
  EXPECT_EQ(interfaceitem, "The &interface language");
  EXPECT_EQ(stored("environment", "gamelanguage"), "1");
  EXPECT_EQ(settingsstate.gamelanguage, interfacegame);
  EXPECT_EQ(stored("Voice", "chosen"), "0") << "the voice follows the game's new language";
  EXPECT_EQ(testsupport::messages, strings{}) << "the game follows at its next Start, without a restart";

  // Cancel leaves the setting as it was; a start reads it again.
  whenshown(environmentdialog, [&] {
    shown = environmentdialog->gamelanguageitems->checkedId();
    environmentdialog->gamelanguageitems->button(czechgame)->click();
    key(environmentdialog, Qt::Key_Escape);
  });
  command(Qt::Key_E);
  EXPECT_EQ(shown, interfacegame);
  EXPECT_EQ(stored("environment", "gamelanguage"), "1");
  // Unlike the interface language, which survives Cancel for the rest of the run, the game
  // language is taken over only by OK: the click on the Czech item is dropped.
  EXPECT_EQ(settingsstate.gamelanguage, interfacegame);
  // start() always writes its argument, so the file is handed back to it unchanged to restart on
  // what the dialog stored.
  start(readfile(settingsstate.settingsfile));
  EXPECT_EQ(settingsstate.gamelanguage, interfacegame);
}

TEST_F(EnvironmentDialogTest, ABaseThatIsNoLanguageChoosesTheFirstItem) {
  // The items stand for 1000, 2000 and 3000. The list tries values above, below and between them,
  // both ends of int, and text that is no number. With 2500 the dialog opens in Czech, OK stores
  // 1000, and one restart notice appears.
  for (const char* base : {"4000", "0", "2500", "-1000", "2147483647", "-2147483648", "abc"}) {
    SCOPED_TRACE(base);
    start(std::string("[environment]\nlanguage=") + base + "\n");
    environmentview opened;
    whenshown(environmentdialog, [&] {
      opened = lookatenvironment();
      key(environmentdialog, Qt::Key_Return);
    });
    command(Qt::Key_E);
    EXPECT_EQ(opened, czech);
    EXPECT_EQ(stored("environment", "language"), "1000");
    // "abc" reads as 1000 already; every other value was no language.
    const bool changed = std::string(base) != "abc";
    EXPECT_EQ(testsupport::messages.size(), changed ? 1u : 0u);
  }
}

// The track bar runs from 0 to 100 in steps of 100 volume units, with 100 for volume 0. The stored
// -2550 lies between positions 74 and 75 and is rounded down to 74, which is -2600. Six steps
// right reach 80, which is -2000.
TEST_F(SoundsDialogTest, OpeningRoundsTheVolumeMovesSoundATestToneAndCancelRestores) {
  const std::string settings = "[voice]\nvoiceallowed=1\n[sounds]\nzelkrasounds=1\nsndvolume=-2550\n";
  start(settings);
  bool voice = false, sounds = false, enabled = false;
  int position = -1, volumeshown = 0, volumemoved = 0;
  // Starts at 99 so that steps which never ran cannot pass for "no tones".
  std::size_t tonesonopening = 99;
  std::string focus, trackbarfocus;
  whenshown(soundsdialog, [&] {
    SoundsDialog* f = soundsdialog;
    voice = f->voicecheckbox->isChecked();
    sounds = f->zelkrasoundschk->isChecked();
    enabled = f->sndvoltrackbar->isEnabled();
    position = f->sndvoltrackbar->value();
    volumeshown = settingsstate.sndvolume;
    tonesonopening = tones.size();
    focus = focused();
    key(f, Qt::Key_Tab);
    key(f, Qt::Key_Tab);
    trackbarfocus = focused();
    for (int i = 0; i < 6; ++i) key(f, Qt::Key_Right);
    volumemoved = settingsstate.sndvolume;
    key(f, Qt::Key_Escape);
  });
  command(Qt::Key_D);
  EXPECT_TRUE(voice);
  EXPECT_TRUE(sounds);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(position, 74);
  EXPECT_EQ(volumeshown, -2600);
  EXPECT_EQ(tonesonopening, 0u) << "setting the position on opening sounds no tone";
  EXPECT_EQ(focus, "voicecheckbox");
  EXPECT_EQ(trackbarfocus, "sndvoltrackbar");
  EXPECT_EQ(volumemoved, -2000);
  ASSERT_EQ(tones.size(), 6u) << "one test tone per step";
  EXPECT_EQ(tones.back().volume, -2000);
  // Without an open sound device nothing can be playing, so only the count and the volume of the
  // tones are checked there.
  if (sounddevice::isopen()) {
    EXPECT_TRUE(tones.back().heard);
  }

  // Cancel goes back to the volume as rounded on opening, -2600, while the file keeps its -2550.
  EXPECT_EQ(settingsstate.sndvolume, -2600);
  EXPECT_EQ(readfile(settingsstate.settingsfile), settings);
}

TEST_F(SoundsDialogTest, StoredVolumesBeyondTheRangeOpenAtTheEnds) {
  // Values are first held within -10000 to 0, then rounded down to a whole position: -1 becomes
  // position 99 and volume -100, 500 becomes 100 and 0, -20000 becomes 0 and -10000.
  struct Case {
    const char* stored;
    int position;
    int volume;
  } cases[] = {{"0", 100, 0},           {"-10000", 0, -10000},     {"-1", 99, -100},
               {"500", 100, 0},         {"-20000", 0, -10000},     {"2147483647", 100, 0},
               {"-2147483648", 0, -10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    start(std::string("[sounds]\nsndvolume=") + c.stored + "\n");
    int position = -1;
    whenshown(soundsdialog, [&] {
      position = soundsdialog->sndvoltrackbar->value();
      key(soundsdialog, Qt::Key_Return);
    });
    command(Qt::Key_D);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(settingsstate.sndvolume, c.volume);
    // OK writes the rounded volume even though the track bar was not touched.
    EXPECT_EQ(stored("sounds", "sndvolume"), std::to_string(c.volume));
  }
}

TEST_F(SoundsDialogTest, DeviceSoundsBoxEnablesTheTrackBarAndOkWritesTheSettings) {
  // voiceallowed and braillekeys are not changed here; they are in the file to show that OK leaves
  // them as they were.
  start("[voice]\nvoiceallowed=1\n[sounds]\nzelkrasounds=0\nsndvolume=-5000\n[keyboard]\nbraillekeys=1\n");
  bool enabledatfirst = true, enabledticked = false;
  whenshown(soundsdialog, [&] {
    SoundsDialog* f = soundsdialog;
    enabledatfirst = f->sndvoltrackbar->isEnabled();
    key(f, Qt::Key_Tab);
    key(f, Qt::Key_Space);
    enabledticked = f->sndvoltrackbar->isEnabled();
    // This Tab reaches the track bar only because the tick has just enabled it; a disabled control
    // is skipped.
    key(f, Qt::Key_Tab);
    // End goes from position 50 to 100, stored as volume 0. It sounds no tone, since the tick
    // reaches settingsstate only with OK.
    key(f, Qt::Key_End);
    key(f, Qt::Key_Return);
  });
  command(Qt::Key_D);
  EXPECT_FALSE(enabledatfirst);
  EXPECT_TRUE(enabledticked);
  EXPECT_TRUE(tones.empty()) << "no tones until the device sounds are on";
  EXPECT_TRUE(settingsstate.zelkrasounds);
  EXPECT_EQ(stored("sounds", "zelkrasounds"), "1");
  EXPECT_EQ(stored("sounds", "sndvolume"), "0");
  EXPECT_EQ(stored("voice", "voiceallowed"), "1");
  EXPECT_EQ(stored("keyboard", "braillekeys"), "1");

  // Unticked again: the track bar is disabled and the sounds are off.
  bool enabledunticked = true;
  whenshown(soundsdialog, [&] {
    key(soundsdialog, Qt::Key_Tab);
    key(soundsdialog, Qt::Key_Space);
    enabledunticked = soundsdialog->sndvoltrackbar->isEnabled();
    key(soundsdialog, Qt::Key_Return);
  });
  command(Qt::Key_D);
  EXPECT_FALSE(enabledunticked);
  EXPECT_FALSE(settingsstate.zelkrasounds);
  EXPECT_EQ(stored("sounds", "zelkrasounds"), "0");
}

TEST_F(SoundsDialogTest, TheVoiceBoxTurnsTheVoiceOnOnlyWhereThereIsAVoice) {
  // The engine may offer voices, be missing so that the factory returns null, or exist with an
  // empty list. The last two must end alike, with the box unticked and a message.
  enum class engine { voices, none, novoices };
  struct Case {
    const char* name;
    engine kind;
    bool allowedbefore;
    bool toggle;
    strings selections;
    bool allowedafter;
    bool refused;
  } cases[] = {
      {"turned on", engine::voices, false, true, {"select:Jakub"}, true, false},
      {"no voice engine", engine::none, false, true, {}, false, true},
      {"an engine without voices", engine::novoices, false, true, {}, false, true},
      {"already on", engine::voices, true, false, {}, true, false},
      {"turned off", engine::voices, true, true, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before start(), so that the start and the dialog meet the same engine. Jakub is not
    // first in the list, so the expected selection cannot come from simply taking the first voice.
    standins::voicenames = c.kind == engine::novoices ? strings{} : strings{"Anna", "Jakub", "Petr"};
    if (c.kind == engine::none)
      speechstate.makevoiceenumerator = []() -> std::unique_ptr<voiceenumerator> { return nullptr; };
    else
      speechstate.makevoiceenumerator = [] { return std::make_unique<standins::enumerator>(); };
    start(std::string("[voice]\nvoiceallowed=") + (c.allowedbefore ? "1" : "0") + "\n");
    whenshown(soundsdialog, [&] {
      // The voice box has the focus on opening, so Space toggles it without a Tab.
      if (c.toggle) key(soundsdialog, Qt::Key_Space);
      key(soundsdialog, Qt::Key_Return);
    });
    command(Qt::Key_D);

    strings selections;
    // The record holds other speech calls as well, so only entries beginning with "select:" are
    // kept. start() has emptied it, so "already on" expects none from the dialog.
    for (const auto& s : standins::take())
      if (s.rfind("select:", 0) == 0) selections.push_back(s);
    EXPECT_EQ(selections, c.selections);
    EXPECT_EQ(settingsstate.voiceallowed, c.allowedafter);
    EXPECT_EQ(stored("voice", "voiceallowed"), c.allowedafter ? "1" : "0");
    EXPECT_EQ(mainwindow->Voicesubmenu->isEnabled(), c.allowedafter);
    EXPECT_EQ(soundsdialog->voicecheckbox->isChecked(), c.allowedafter);
    EXPECT_EQ(testsupport::messages, c.refused ? strings{loadtext(txt::novoices)} : strings{});
    // The person is stored only together with a selection; a refused or unneeded one leaves the
    // key out of the file.
    EXPECT_EQ(stored("Voice", "person"), c.selections.empty() ? "(absent)" : "Jakub");
  }
}

TEST_F(AboutBoxTest, ShowsTheProgramNameAndVersionInTheLanguage) {
  struct Case {
    const char* language;
    const char* title;
    const char* product;
    const char* version;
    const char* ok;
  } cases[] = {
      {"1000", "O programu", "Překladač Zelkra Basicu", "verze 1.7", "&Ok"},
      {"2000", "About", "Zelkra Basic Interpreter", "version 1.7", "&OK"},
      {"3000", "O programe", "Prekladač Zelkra Basicu", "verzia 1.7", "&Ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    start(std::string("[environment]\nlanguage=") + c.language + "\n");
    QString title, product, version, ok;
    std::string focus;
    whenshown(aboutbox, [&] {
      title = aboutbox->windowTitle();
      product = aboutbox->ProductName->text();
      version = aboutbox->Version->text();
      ok = aboutbox->OKButton->text();
      focus = focused();
      key(aboutbox, Qt::Key_Return);
    });
    // Triggers the action directly instead of sending a shortcut, and like command() returns only
    // after the box has closed.
    mainwindow->aboutsubmenu->trigger();
    EXPECT_EQ(title, q(c.title));
    EXPECT_EQ(product, q(c.product));
    EXPECT_EQ(version, q(c.version));
    EXPECT_EQ(ok, q(c.ok));
    EXPECT_EQ(focus, "OKButton");
    // The box outlives its closing, so its result can still be read; Accepted shows that Return
    // pressed OK.
    EXPECT_EQ(aboutbox->result(), QDialog::Accepted);
    EXPECT_FALSE(aboutbox->isVisible());
  }
}

// What a screen reader reads, and where Tab and the accelerators lead.
TEST_F(DialogsTest, EveryControlHasANameAndTheKeyboardReachesIt) {
  struct Case {
    const char* dialog;
    // The dialogs do not exist yet when this table is built, so a case holds a way to open its
    // dialog and an object name to find it by later.
    std::function<void()> open;
    std::map<std::string, const char*> names;  // object name -> accessible name
    strings tabcycle;                           // from the first focus, Tab by Tab
    Qt::Key accelerator;                        // with Alt; 0 for none
    const char* acceleratorfocus;
  } cases[] = {
      {"environmentdialog",
       [this] { command(Qt::Key_E); },
       {{"environmentdialog", "Nastavení prostředí"},
        {"languagergroup", "jazyk"},
        {"language1000", "Čeština"},
        {"language2000", "English"},
        {"language3000", "Slovenčina"},
        {"gamelanguagergroup", "Jazyk hry"},
        {"czechgameitem", "Čeština, jako v zápisníku"},
        {"interfacegameitem", "Jazyk rozhraní"},
        {"okbitbtn", "Ok"},
        {"cancelbitbtn", "Zrušit"}},
       {"language1000", "czechgameitem", "okbitbtn", "cancelbitbtn", "language1000"},
       Qt::Key_J,
       "language1000"},
      {"soundsdialog",
       [this] { command(Qt::Key_D); },
       {{"soundsdialog", "Nastavení zvuků"},
        {"voicecheckbox", "Povolit hlas"},
        {"zelkrasoundschk", "Zvuky Zelkry"},
        {"sndvolstatic", "Hlasitost zvuků"},
        {"sndvoltrackbar", "Hlasitost zvuků"},
        {"okbitbtn", "Ok"},
        {"cancelbitbtn", "Zrušit"}},
       {"voicecheckbox", "zelkrasoundschk", "sndvoltrackbar", "okbitbtn", "cancelbitbtn", "voicecheckbox"},
       Qt::Key_L,
       "sndvoltrackbar"},
      {"aboutbox",
       [] { mainwindow->aboutsubmenu->trigger(); },
       {{"aboutbox", "O programu"},
        {"ProgramIcon", "Překladač Zelkra Basicu"},
        {"ProductName", "Překladač Zelkra Basicu"},
        {"Version", "verze 1.7"},
        {"Copyright", "Rada 21 - Zelkra BASIC"},
        {"OKButton", "Ok"}},
       {"OKButton", "OKButton"},
       Qt::Key(0),
       "OKButton"},
  };
  // Both boxes are on so that the track bar is enabled and takes its place in the Tab cycle. No
  // language is given, so the Czech names apply.
  start("[voice]\nvoiceallowed=1\n[sounds]\nzelkrasounds=1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == c.dialog) dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    std::map<std::string, QString> names;
    strings cycle;
    std::string afteraccelerator;
    bool stillopen = false;
    whenshown(dialog, [&] {
      // findChild() searches only below the dialog, so the dialog's own name is read separately.
      names[c.dialog] = dialog->accessibleName();
      for (const auto& [object, expected] : c.names)
        if (auto* w = dialog->findChild<QWidget*>(QString::fromStdString(object))) names[object] = w->accessibleName();
      // The first entry is the focus on opening, before any Tab. The sounds dialog has six entries
      // and so takes five Tabs, the last one leading back to voicecheckbox.
      for (std::size_t i = 0; i < c.tabcycle.size(); ++i) {
        if (i) key(dialog, Qt::Key_Tab);
        cycle.push_back(focused());
      }
      // One more Tab moves off the first control, so that the accelerator has to move the focus
      // itself: in the environment dialog from czechgameitem back to language1000.
      key(dialog, Qt::Key_Tab);
      if (c.accelerator) keys::altclick(dialog->windowHandle(), c.accelerator);
      afteraccelerator = focused();
      stillopen = dialog->isVisible();
      key(dialog, Qt::Key_Escape);
    });
    c.open();
    // A control that was not found has no entry, and names[object] then gives an empty string,
    // which fails against the expected name.
    for (const auto& [object, expected] : c.names) EXPECT_EQ(names[object], q(expected)) << object;
    EXPECT_EQ(cycle, c.tabcycle);
    EXPECT_EQ(afteraccelerator, c.acceleratorfocus);
    EXPECT_TRUE(stillopen);
    EXPECT_FALSE(dialog->isVisible()) << "Escape closes it";
  }
  // Escape is Cancel: nothing was written.
  EXPECT_EQ(stored("environment", "language"), "(absent)");
}
