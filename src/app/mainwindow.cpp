#include "app/mainwindow.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dialogs/environmentdialog.h"
#include "dialogs/soundsdialog.h"
#include "dialogs/aboutbox.h"
#include "app/braillewindows.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/texts.h"
#include "braille/brailletable.h"
#include "braille/chord.h"
#include "dialogs/inputdialog.h"
#include "console/input.h"
#include "console/memory.h"
#include "console/screen.h"
#include "screenreader/screenreader.h"
#include "sound/sound.h"
#include "speech/speechfront.h"
#include "game/game.h"
#include "basic/program.h"
#include "review/reviewwindow.h"
#include "ui/qtstrings.h"
#include "ui/keyboard.h"
#include "modulestate/modulestate.h"
#include "ui/ui.h"
#include "dialogs/voicedialog.h"
#include "speech/engines.h"
#include "speech/speechfront.h"

appstatetype appstate;
// The window pointers live beside, not in, the state structs: the entry owns
// the windows (createwindows, destroywindows), and a reset cannot destroy one.
MainWindow* mainwindow = nullptr;

namespace {
const bool registered = registerreset([] { appstate.reset(); });
}  // namespace

unsigned char arrowcode(bool up, bool down, bool left, bool right, bool shift, bool space) {
  return static_cast<unsigned char>(128 + (up ? 1 : 0) + (down ? 2 : 0) + (left ? 4 : 0) +
                                    (right ? 8 : 0) + (shift ? 16 : 0) + (space ? 32 : 0));
}

std::string windowtitle(const std::string& exepath) {
  std::string name = exepath.substr(exepath.rfind('/') + 1);
  return name.substr(0, name.find('.')) + " - " + loadtext(txt::programname);
}

namespace {

QAction* additem(QMenu* menu, const char* name, const char* shortcut) {
  auto* a = menu->addAction(QString());
  a->setObjectName(name);
  if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
  return a;
}

// A toggle item shows a radio-style bullet when on.
void makebulleted(QAction* a, QObject* owner) {
  auto* group = new QActionGroup(owner);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  a->setCheckable(true);
  group->addAction(a);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("mainwindow");

  printmemo = new QPlainTextEdit(this);
  printmemo->setObjectName("printmemo");
  printmemo->setReadOnly(true);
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
    int margin = int(printmemo->document()->documentMargin()) * 2 + printmemo->frameWidth() * 2;
    printmemo->setFixedSize(fm.horizontalAdvance(QString(screencolumns, QLatin1Char('M'))) + margin + 4,
                            fm.lineSpacing() * screenrows + margin + 4);
  }
  setCentralWidget(printmemo);
  // Key preview: the window's handlers see every key before the screen.
  startkeyboard();
  printmemo->installEventFilter(this);
  installEventFilter(this);
  printmemo->setFocus();

  // SOUND's timer: the sound module owns it and ends its own wait.
  Timer = soundtimer();

  Programmenu = menuBar()->addMenu(QString());
  Programmenu->setObjectName("Programmenu");
  Startsubmenu = additem(Programmenu, "Startsubmenu", "Ctrl+S");
  openprogramitem = additem(Programmenu, "openprogramitem", "Ctrl+O");
  exitsubmenu = additem(Programmenu, "exitsubmenu", nullptr);
  settingsmenu = menuBar()->addMenu(QString());
  settingsmenu->setObjectName("settingsmenu");
  braillekeyboarditem = additem(settingsmenu, "braillekeyboarditem", "Ctrl+B");
  makebulleted(braillekeyboarditem, this);
  soundssubmenu = additem(settingsmenu, "soundssubmenu", "Ctrl+D");
  Voicesubmenu = additem(settingsmenu, "Voicesubmenu", "Ctrl+H");
  usesapi5submenu = additem(settingsmenu, "usesapi5submenu", "Ctrl+P");
  makebulleted(usesapi5submenu, this);
  usesapi5submenu->setVisible(false);
  environmentsubmenu = additem(settingsmenu, "environmentsubmenu", "Ctrl+E");
  // Its choices are radio items: one is always marked.
  screenreadermenu = settingsmenu->addMenu(QString());
  screenreadermenu->setObjectName("screenreadermenu");
  screenreaderautomaticitem = additem(screenreadermenu, "screenreaderautomaticitem", nullptr);
  screenreaderownvoiceitem = additem(screenreadermenu, "screenreaderownvoiceitem", nullptr);
  auto* screenreaderchoices = new QActionGroup(this);
  for (QAction* a : {screenreaderautomaticitem, screenreaderownvoiceitem}) {
    a->setCheckable(true);
    screenreaderchoices->addAction(a);
  }
  screenreaderautomaticitem->setChecked(true);
  helpmenu = menuBar()->addMenu(QString());
  helpmenu->setObjectName("helpmenu");
  howtoplayitem = additem(helpmenu, "howtoplayitem", nullptr);
  aboutsubmenu = additem(helpmenu, "aboutsubmenu", nullptr);

  connect(Startsubmenu, &QAction::triggered, this, &MainWindow::StartsubmenuClick);
  connect(openprogramitem, &QAction::triggered, this, &MainWindow::openprogramitemClick);
  connect(exitsubmenu, &QAction::triggered, this, &MainWindow::exitsubmenuClick);
  connect(aboutsubmenu, &QAction::triggered, this, &MainWindow::aboutsubmenuClick);
  connect(howtoplayitem, &QAction::triggered, this, &MainWindow::howtoplayitemClick);
  connect(usesapi5submenu, &QAction::triggered, this, &MainWindow::usesapi5submenuClick);
  connect(Voicesubmenu, &QAction::triggered, this, &MainWindow::VoicesubmenuClick);
  connect(braillekeyboarditem, &QAction::triggered, this, &MainWindow::braillekeyboarditemClick);
  connect(soundssubmenu, &QAction::triggered, this, &MainWindow::soundssubmenuClick);
  connect(environmentsubmenu, &QAction::triggered, this, &MainWindow::environmentsubmenuClick);
  connect(screenreaderautomaticitem, &QAction::triggered, this, [this] { screenreaderitemClick(automaticmode); });
  connect(screenreaderownvoiceitem, &QAction::triggered, this, [this] { screenreaderitemClick(ownvoiceforall); });
}

MainWindow::~MainWindow() = default;

void MainWindow::showtitle(const std::string& title) {
  setWindowTitle(toqstring(title));
  setcaptions();
}

settingsmarks MainWindow::shownmarks() {
  usesapi5submenu->setVisible(true);
  return {usesapi5submenu->isChecked(), braillekeyboarditem->isChecked()};
}

void MainWindow::showmarks(const settingsmarks& marks) {
  usesapi5submenu->setChecked(marks.usesapi5);
  braillekeyboarditem->setChecked(marks.braillekeyboard);
}

void MainWindow::showvoiceitem() {
  Voicesubmenu->setEnabled(settingsstate.voiceallowed);
  if (settingsstate.sapi5) Voicesubmenu->setEnabled(false);
}

void MainWindow::showscreenreadermode() {
  (settingsstate.screenreadermode == ownvoiceforall ? screenreaderownvoiceitem : screenreaderautomaticitem)
      ->setChecked(true);
}

void MainWindow::setcaptions() {
  auto caption = [](int index, bool dots = false) {
    return toqstring(loadtext(index) + (dots ? "..." : ""));
  };
  Programmenu->setTitle(caption(txt::programmenu));
  Startsubmenu->setText(caption(txt::startitem));
  openprogramitem->setText(caption(txt::openprogramitem));
  exitsubmenu->setText(caption(txt::exititem));
  settingsmenu->setTitle(caption(txt::settingsmenu));
  braillekeyboarditem->setText(caption(txt::braillekeyboard));
  soundssubmenu->setText(caption(txt::soundsitem, true));
  Voicesubmenu->setText(caption(txt::voiceitem, true));
  usesapi5submenu->setText(caption(txt::usesystemvoice));
  environmentsubmenu->setText(caption(txt::environmentitem, true));
  screenreadermenu->setTitle(caption(txt::screenreadermenu));
  screenreaderautomaticitem->setText(caption(txt::screenreaderautomatic));
  screenreaderownvoiceitem->setText(caption(txt::screenreaderownvoice));
  helpmenu->setTitle(caption(txt::helpmenu));
  howtoplayitem->setText(caption(txt::howtoplayitem));
  aboutsubmenu->setText(caption(txt::aboutitem));
  printmemo->setAccessibleName(caption(txt::screen));
  // The text box's viewport says it has the focus whenever the box has it
  // (the box is its focus proxy); a screen reader looking for the focused
  // object can land on it, and must find it named too.
  printmemo->viewport()->setAccessibleName(printmemo->accessibleName());
}

void MainWindow::showscreen() {
  // Beside a screen reader in the automatic mode the application says every
  // printed line itself, and the reader reads the line at the caret each
  // time the screen gets the focus back (a dialog closed, a menu left),
  // often just after the application said that line: the caret then waits
  // on an empty line before the screen's 24, where nothing is ever printed.
  // It stands first, so that its place never moves: the reader asks for the
  // caret and for the line's text in two calls, and a line printed between
  // them (the empty lines after the text fill from the top) would have put
  // an empty line at the end further on, and the old place of the caret in
  // the new line, which the reader then read a second time.
  const bool readerreadsfocus =
      speechroutefor(speechkind::focus, settingsstate.screenreadermode, screenreaderstate.running) ==
      speechroute::screenreader;
  QString text;
  if (readerreadsfocus) text += QLatin1Char('\n');
  for (int i = 0; i < screenrows; ++i) {
    if (i) text += QLatin1Char('\n');
    text += toqstring(consolestate.screenlines[std::size_t(i)]);
  }
  printmemo->setPlainText(text);
  if (readerreadsfocus) {
    printmemo->moveCursor(QTextCursor::Start);
  } else {
    // The caret follows the screen cursor, where the next output will appear.
    QTextCursor caret(printmemo->document()->findBlockByNumber(consolestate.screencursor.getrow()));
    int column = std::min<int>(consolestate.screencursor.getcolumn(), caret.block().length() - 1);
    caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    printmemo->setTextCursor(caret);
  }
  showbraillewindow();
}

void MainWindow::setrunningitems(bool enabled) {
  Startsubmenu->setEnabled(enabled);
  openprogramitem->setEnabled(enabled);
  soundssubmenu->setEnabled(enabled);
  environmentsubmenu->setEnabled(enabled);
  Voicesubmenu->setEnabled(enabled);
  usesapi5submenu->setEnabled(enabled);
  helpmenu->menuAction()->setEnabled(enabled);
  helpmenu->setEnabled(enabled);
}

void MainWindow::StartsubmenuClick() { runwithitemsdisabled(true, rungame); }

void MainWindow::runwithitemsdisabled(bool game, const std::function<void()>& run) {
  // A nested wait of a run handles window messages; Start must not begin a
  // second run inside the first.
  if (gamerunning || !Startsubmenu->isEnabled()) return;
  gamerunning = true;
  setrunningitems(false);
  if (!usesapi5submenu->isChecked()) {
    if (settingsstate.voiceallowed) loadvoicesettings();
    if (!speechstate.voiceready && settingsstate.voiceallowed) {
      selectvoice();
      savevoicesettings();
      loadvoicesettings();
    }
    // A game in the interface language is spoken in a voice of it, unless
    // the user has chosen a voice since that setting was made.
    if (game && settingsstate.gamelanguage == interfacegame && settingsstate.voiceallowed &&
        !settingsstate.voicechosen)
      selectlanguagevoice(languagecode(gamelanguagebase()));
  }
  if (game && settingsstate.gamelanguage == interfacegame) setsystemvoicelanguage(languagecode(gamelanguagebase()));
  appstate.startedonce = true;
  resetconsole();
  // An exception from the run passes on to the event loop, which reports it;
  // the items then stay disabled and Exit ends the application at once.
  run();
  printtext(loadtext(txt::ready), 0);
  setrunningitems(true);
  gamerunning = false;
}

void MainWindow::openprogramitemClick() {
  if (gamerunning || !openprogramitem->isEnabled()) return;
  const QString filter = toqstring(loadtext(txt::basicprograms)) + " (*.bas *.BAS);;* (*)";
  const QString file =
      QFileDialog::getOpenFileName(this, toqstring(loadtext(txt::openprogramcaption)), QDir::currentPath(), filter);
  if (file.isEmpty()) return;
  runprogramfile(QFile::encodeName(file).toStdString());
}

void MainWindow::runprogramfile(const std::string& path) {
  // At most one byte over the bound is read: a larger file is refused
  // without being read whole.
  std::string source;
  std::ifstream in(path, std::ios::binary);
  bool readable = in.good() && !std::filesystem::is_directory(path);
  if (readable) {
    source.resize(basicstate.limits.sourcebytes + 1);
    in.read(source.data(), std::streamsize(source.size()));
    source.resize(std::size_t(in.gcount()));
    readable = !in.bad();
  }
  const std::string name = fromqstring(QFileInfo(QFile::decodeName(path.c_str())).fileName());
  runwithitemsdisabled(false, [&] {
    if (!readable) {
      printtext(loadtext(txt::cannotreadprogram) + " " + name, 0);
      return;
    }
    basicerror error;
    if (loadprogram(source, error))
      runprogram();
    else
      printbasicerror(error);
  });
}

void MainWindow::exitsubmenuClick() {
  saveramimage();
  if (Startsubmenu->isEnabled()) {
    close();
  } else {
    try {
      freesoundobjects();
    } catch (...) {
    }
    endatonce();
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  try {
    saveramimage();
  } catch (const std::exception& e) {
    reportexception(e);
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

void MainWindow::aboutsubmenuClick() {
  if (aboutbox) aboutbox->exec();
}

void MainWindow::howtoplayitemClick() {
  // The menu is disabled while the game runs; the rules are read between games.
  if (gamerunning) return;
  showtextreview(gamerules(settingsstate.langbase), loadtext(txt::howtoplaycaption));
}

void MainWindow::usesapi5submenuClick() {
  // The action has already toggled its own mark.
  bool on = usesapi5submenu->isChecked();
  Voicesubmenu->setEnabled(!on);
  switchenginekind(on);
}

void MainWindow::VoicesubmenuClick() { Voicesubmenucommand(); }

void MainWindow::soundssubmenuClick() {
  soundssubmenucommand([this](bool allowed) { Voicesubmenu->setEnabled(allowed); });
}

void MainWindow::screenreaderitemClick(int mode) {
  (mode == ownvoiceforall ? screenreaderownvoiceitem : screenreaderautomaticitem)->setChecked(true);
  setscreenreadermode(mode);
  try {
    writescreenreadermode();
  } catch (const std::exception& e) {
    reportexception(e);
  }
}
void MainWindow::environmentsubmenuClick() { environmentsubmenucommand(); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A key the screen does not take goes on to the window: count it once.
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
      (watched == printmemo || (watched == this && QApplication::focusWidget() != printmemo))) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = virtualkey(*key);
    if (type == QEvent::KeyPress) {
      FormKeyDown(code, key->modifiers());
      for (char c : typedtext(*key)) FormKeyPress(c);
    } else {
      FormKeyUp(code, key->modifiers());
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
  if (settingsstate.braillekeys) forgetchord();
  appstate.chordreleased = false;
  stopspeech();
  endsoundwait();
  const bool shiftheld = shift & Qt::ShiftModifier;
  switch (key) {
    case vk::back:
    case vk::f6:
      typekey(std::string(1, shiftheld ? char(25) : char(8)));
      break;
    case vk::enter:
    case vk::f8:
      typekey(std::string(1, char(13)));
      break;
    case vk::shift:
    case vk::control:
    case vk::alt:
      forgettypedkey();
      break;
    case vk::escape:
      // A BASIC program that waits for no key (it computes, speaks or
      // sounds) stops at Escape; one that polls for a key gets it.
      if (basicstate.running && !basicstate.polling)
        breakprogram();
      else
        typekey(std::string(1, char(27)));
      break;
    case vk::pause:
      // Ctrl+Break stops a BASIC program whatever it waits for.
      if (shift & Qt::ControlModifier) breakprogram();
      break;
    case vk::f7:
      typekey(std::string(1, char(7)));
      break;
    case vk::left:
    case vk::up:
    case vk::right:
    case vk::down:
      arrowkey(shiftheld);
      break;
    case vk::f4:
      if (shift & Qt::AltModifier) {
        saveramimage();
        freesoundobjects();
        endatonce();
      }
      break;
    default:
      break;
  }
}

void MainWindow::arrowkey(bool shift) {
  const bool space = keyheld(vk::space);
  const unsigned char code = arrowcode(keyheld(vk::up), keyheld(vk::down), keyheld(vk::left),
                                       keyheld(vk::right), false, false);
  typekey(std::string(1, char(code)));
  if ((code == 129 || code == 130) && !shift && !space && appstate.startedonce) showscreenreview();
  // The review window drops the typed key when it opens.
  if (consolestate.pendinginput.empty()) return;
  if (shift || space) typekey(std::string(1, char(code + (shift ? 16 : 0) + (space ? 32 : 0))));
}

void MainWindow::FormKeyPress(char key) {
  appstate.lastkeytext = std::string(1, key);
  if (settingsstate.braillekeys) {
    holdchord();
    // A character key typed without a chord ends the prefix in force.
    if (chordstate.chorddots.empty() || chordstate.chorddots == " ") endprefix();
  }
}

void MainWindow::FormKeyUp(int key, Qt::KeyboardModifiers) {
  if (settingsstate.braillekeys) {
    // The chord's other keys: its text may still wait for the program (typed
    // ahead during speech, or this release handled in the same dispatch as
    // the first one, held back to tell it from a repeat).
    if (chordstate.chorddots.empty() && appstate.chordreleased) {
      appstate.lastkeytext.clear();
      return;
    }
    appstate.chordreleased = !chordstate.chorddots.empty();
    appstate.lastkeytext = releasechord();
  }
  if (key >= 32) typekey(appstate.lastkeytext);
  appstate.lastkeytext.clear();
}

void MainWindow::displaykey(const braillekey& key) {
  // A key from the display has no release to wait for: what the keyboard's
  // key leaves at its release is left at once.
  FormKeyDown(0, {});
  switch (key.what) {
    case braillekey::typed:
    case braillekey::space:
      typekey(typechord(dotpattern(std::uint8_t(key.dots), key.what == braillekey::space)));
      break;
    case braillekey::enter:
      typekey(std::string(1, char(13)));
      break;
    case braillekey::backspace:
      typekey(std::string(1, char(8)));
      break;
    case braillekey::escape:
      typekey(std::string(1, char(27)));
      break;
    case braillekey::up:
    case braillekey::down:
    case braillekey::left:
    case braillekey::right: {
      const bool up = key.what == braillekey::up, down = key.what == braillekey::down;
      typekey(std::string(1, char(arrowcode(up, down, key.what == braillekey::left,
                                            key.what == braillekey::right, false, false))));
      if ((up || down) && appstate.startedonce) showscreenreview();
      break;
    }
    default:
      break;
  }
}

// The mark and braillekeys change together and are saved at once, so that
// neither a failing tone nor a failing save leaves them apart.
void MainWindow::setbraillemark(bool on) {
  braillekeyboarditem->setChecked(on);
  setbraillekeys(on);
  writesettings();
}

void MainWindow::braillekeyboarditemClick() {
  // The action has already toggled its own mark; braillekeys says what it was.
  const bool marked = settingsstate.braillekeys;
  braillekeyboarditem->setChecked(marked);
  // A settings file that cannot be written abandons the command with its
  // message, reported here rather than carried out through the action's own
  // frames: Qt is built without unwinding, so they would keep their guards.
  try {
    if (marked) {
      setbraillemark(false);
      playtones({600}, 50, 3);
      playtones({400}, 50, 3);
    } else {
      playtones({400}, 50, 3);
      playtones({600}, 50, 3);
      setbraillemark(true);
    }
  } catch (const std::exception& e) {
    reportexception(e);
  }
}
