/*
 * Builds the main window, with a read-only text view as the console screen, the menus and a timer,
 * and runs the program's start-up. FormCreate loads language, settings, memory, sounds and braille
 * files in a fixed order. Console output reaches the view through the screenchanged hook, which
 * calls showscreen. Start runs the game inside its own menu handler, so the window's events during
 * a run are handled with that handler still on the stack. The enabled state of Startsubmenu
 * therefore tells Exit and closeEvent whether they may close normally or must end the process.
 */
#include "app/Unit1.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include "app/Unit3.h"
#include "app/Unit5.h"
#include "app/Unit7.h"
#include "app/settings.h"
#include "app/texts.h"
#include "braille/keynames.h"
#include "console/memory.h"
#include "console/screen.h"
#include "console/sound.h"
#include "game/game.h"
#include "platform/cp1250.h"
#include "platform/ui.h"
#include "speech/Unit4.h"
#include "speech/engines.h"
#include "speech/speechfront.h"

bool startedonce = false;
std::string executablepath = "zelkra";
TForm1* Form1 = nullptr;

// Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the name. For
// "/opt/zelkra.bin" the name starts at 5 and is cut at its first dot, giving "zelkra - " and text
// 1.
std::string windowtitle(const std::string& exepath) {
  std::string name = exepath.substr(exepath.rfind('/') + 1);
  return name.substr(0, name.find('.')) + " - " + loadtext(1);
}

namespace {

// The item starts without text, which setcaptions fills in once the language is known. A null
// shortcut leaves it without a key.
QAction* additem(QMenu* menu, const char* name, const char* shortcut) {
  auto* a = menu->addAction(QString());
  a->setObjectName(name);
  if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
  return a;
}

// A toggle item shows a radio-style bullet when on.
void makebulleted(QAction* a, QObject* owner) {
  // Each item gets a group of its own, so marks do not affect each other. ExclusiveOptional lets
  // the user clear the mark again, which a plain exclusive group would refuse.
  auto* group = new QActionGroup(owner);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  a->setCheckable(true);
  group->addAction(a);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Form1");
  Form1 = this;

  printmemo = new QPlainTextEdit(this);
  printmemo->setObjectName("printmemo");
  printmemo->setReadOnly(true);
  // Keyboard selection keeps a caret in the read-only view, and showscreen places it.
  printmemo->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  printmemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  printmemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  printmemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  printmemo->setFont(font);
  {
    // Exactly 24 lines of 80 columns without scrolling.
    QFontMetrics fm(font);
    // Margin and frame count on both sides: a document margin of 4 and a frame of 1 give 4 * 2 + 1
    // * 2 = 10 pixels.
    int margin = int(printmemo->document()->documentMargin()) * 2 + printmemo->frameWidth() * 2;
    printmemo->setFixedSize(fm.horizontalAdvance(QString(screencolumns, QLatin1Char('M'))) + margin + 4,
                            fm.lineSpacing() * screenrows + margin + 4);
  }
  setCentralWidget(printmemo);

  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  // Qt's default coarse timer may be off by about 5 percent.
  Timer->setTimerType(Qt::PreciseTimer);
  Timer->setSingleShot(false);
  connect(Timer, &QTimer::timeout, this, [] { TimerTimer(); });
  soundtimer = Timer;

  Programmenu = menuBar()->addMenu(QString());
  Programmenu->setObjectName("Programmenu");
  Startsubmenu = additem(Programmenu, "Startsubmenu", "Ctrl+S");
  exitsubmenu = additem(Programmenu, "exitsubmenu", nullptr);
  settingsmenu = menuBar()->addMenu(QString());
  settingsmenu->setObjectName("settingsmenu");
  braillekeyboarditem = additem(settingsmenu, "braillekeyboarditem", "Ctrl+B");
  makebulleted(braillekeyboarditem, this);
  soundssubmenu = additem(settingsmenu, "soundssubmenu", "Ctrl+D");
  Voicesubmenu = additem(settingsmenu, "Voicesubmenu", "Ctrl+H");
  usesapi5submenu = additem(settingsmenu, "usesapi5submenu", "Ctrl+P");
  makebulleted(usesapi5submenu, this);
  // Stays hidden until FormCreate has got past sapi4startup.
  usesapi5submenu->setVisible(false);
  environmentsubmenu = additem(settingsmenu, "environmentsubmenu", "Ctrl+E");
  helpmenu = menuBar()->addMenu(QString());
  helpmenu->setObjectName("helpmenu");
  aboutsubmenu = additem(helpmenu, "aboutsubmenu", nullptr);

  connect(Startsubmenu, &QAction::triggered, this, &TForm1::StartsubmenuClick);
  connect(exitsubmenu, &QAction::triggered, this, &TForm1::exitsubmenuClick);
  connect(aboutsubmenu, &QAction::triggered, this, &TForm1::aboutsubmenuClick);
  connect(usesapi5submenu, &QAction::triggered, this, &TForm1::usesapi5submenuClick);
  connect(Voicesubmenu, &QAction::triggered, this, &TForm1::VoicesubmenuClick);
  connect(braillekeyboarditem, &QAction::triggered, this, &TForm1::braillekeyboarditemClick);
  connect(soundssubmenu, &QAction::triggered, this, &TForm1::soundssubmenuClick);
  connect(environmentsubmenu, &QAction::triggered, this, &TForm1::environmentsubmenuClick);

  // The hook captures this window, so the destructor has to clear it.
  screenchanged = [this] { showscreen(); };

  // A failing step is reported and skips the steps after it; the window
  // opens all the same.
  try {
    FormCreate();
  } catch (const std::exception& e) {
    reportexception(e);
  }
}

TForm1::~TForm1() {
  screenchanged = nullptr;
  // The timer dies with the window as its child. The globals are cleared only if they still point
  // here, so another window's values survive.
  if (soundtimer == Timer) soundtimer = nullptr;
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate() {
  // Comes first because the title, the captions and the key name file are all built from loadtext.
  readlanguage();
  mainwindowcaption = windowtitle(executablepath);
  setWindowTitle(toqstring(mainwindowcaption));
  setcaptions();
  clearscreen();

  sapi5 = false;
  voiceready = false;
  startedonce = false;
  voiceallowed = false;
  zelkrasounds = true;
  sndvolume = 0;
  braillekeys = false;

  sapi4startup();
  usesapi5submenu->setVisible(true);
  // The present marks go in, so a mark that readsettings leaves alone comes back unchanged.
  settingsmarks marks{usesapi5submenu->isChecked(), braillekeyboarditem->isChecked()};
  readsettings(voiceenumeratorexists(), marks);
  // setChecked does not emit triggered, so usesapi5submenuClick does not run and the flags are set
  // by hand below.
  usesapi5submenu->setChecked(marks.usesapi5);
  braillekeyboarditem->setChecked(marks.braillekeyboard);
  sapi5 = usesapi5submenu->isChecked();
  voiceready = sapi5;
  Voicesubmenu->setEnabled(voiceallowed);
  if (sapi5) Voicesubmenu->setEnabled(false);

  // Zeroed first, so the image has defined contents even if loading it throws.
  ramimage.fill(0);
  loadramimage();

  opensounddevice();
  loadwavebank();

  brailletablefile = "czech.zbt";
  loadbrailletable();
  currentprefix.clear();
  keynamefile = loadtext(24) + ".zky";
  loadkeynames();
}

void TForm1::setcaptions() {
  auto caption = [](int index, bool dots = false) {
    return toqstring(loadtext(index) + (dots ? "..." : ""));
  };
  Programmenu->setTitle(caption(2));
  Startsubmenu->setText(caption(3));
  exitsubmenu->setText(caption(33));
  settingsmenu->setTitle(caption(4));
  braillekeyboarditem->setText(caption(46));
  soundssubmenu->setText(caption(20, true));
  Voicesubmenu->setText(caption(38, true));
  usesapi5submenu->setText(caption(27));
  environmentsubmenu->setText(caption(5, true));
  helpmenu->setTitle(caption(34));
  aboutsubmenu->setText(caption(35));
}

void TForm1::showscreen() {
  QString text;
  for (int i = 0; i < screenrows; ++i) {
    // The break goes before each row but the first, so block number and screen row stay equal with
    // no empty block at the end.
    if (i) text += QLatin1Char('\n');
    text += toqstring(screenlines[std::size_t(i)]);
  }
  printmemo->setPlainText(text);
  // The caret follows the screen cursor, where the next output will appear.
  QTextCursor caret(printmemo->document()->findBlockByNumber(screencursor.getrow()));
  // A block's length counts its separator. For the row "abc" it is 4, so a cursor at column 10
  // stops at 3 instead of running on into the next row.
  int column = std::min<int>(screencursor.getcolumn(), caret.block().length() - 1);
  caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
  printmemo->setTextCursor(caret);
}

// Exit and the braille keyboard item are left out, so they stay usable during a run.
void TForm1::setrunningitems(bool enabled) {
  Startsubmenu->setEnabled(enabled);
  soundssubmenu->setEnabled(enabled);
  environmentsubmenu->setEnabled(enabled);
  Voicesubmenu->setEnabled(enabled);
  usesapi5submenu->setEnabled(enabled);
  helpmenu->menuAction()->setEnabled(enabled);
  helpmenu->setEnabled(enabled);
}

void TForm1::StartsubmenuClick() {
  // A nested wait of a run handles window messages; Start must not begin a
  // second run inside the first.
  if (gamerunning || !Startsubmenu->isEnabled()) return;
  gamerunning = true;
  setrunningitems(false);
  if (!usesapi5submenu->isChecked()) {
    if (voiceallowed) loadvoicesettings();
    // A voice is asked for only when the saved settings did not make one ready; the choice is then
    // saved and loaded back. With voiceallowed false the run starts without these steps.
    if (!voiceready && voiceallowed) {
      selectvoice();
      savevoicesettings();
      loadvoicesettings();
    }
  }
  startedonce = true;
  resetconsole();
  // An exception from the run passes on to the event loop, which reports it;
  // the items then stay disabled and Exit ends the application at once.
  rungame();
  printtext(loadtext(25), 0);
  setrunningitems(true);
  gamerunning = false;
}

void TForm1::exitsubmenuClick() {
  // A failed save throws out of here before either way of ending is taken.
  saveramimage();
  if (Startsubmenu->isEnabled()) {
    // close() leads to closeEvent, which saves once more and frees the sound objects.
    close();
  } else {
    try {
      freesoundobjects();
    } catch (...) {
    }
    endatonce();
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  try {
    saveramimage();
  } catch (const std::exception& e) {
    reportexception(e);
    // The window stays open, so the memory is not lost and saving can be tried again. Sound is
    // freed further down for this reason: a refused close leaves it working.
    event->ignore();
    return;
  }
  try {
    freesoundobjects();
  } catch (...) {
  }
  // With a run's waits on the stack the event loop could not end them.
  if (!Startsubmenu->isEnabled()) endatonce();
  event->accept();
}

void TForm1::aboutsubmenuClick() {
  if (Aboutbox) Aboutbox->exec();
}

void TForm1::usesapi5submenuClick() {
  // The action has already toggled its own mark.
  bool on = usesapi5submenu->isChecked();
  // The voice item is available only while the SAPI 5 mark is off.
  Voicesubmenu->setEnabled(!on);
  switchenginekind(on);
}

void TForm1::VoicesubmenuClick() { Voicesubmenucommand(); }

// The chord keyboard and the settings dialogs arrive with their own
// features; until then their items only keep their marks.
void TForm1::braillekeyboarditemClick() {}
void TForm1::soundssubmenuClick() {}
void TForm1::environmentsubmenuClick() {}
