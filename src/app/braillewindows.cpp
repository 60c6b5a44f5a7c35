#include "app/braillewindows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/mainwindow.h"
#include "base/settings.h"
#include "braille/chord.h"
#include "dialogs/inputdialog.h"
#include "console/screen.h"
#include "ui/qtstrings.h"
#include "ui/ui.h"
#include "modulestate/modulestate.h"
#include "review/reviewwindow.h"
#include "speech/speechfront.h"

braillewindowsstatetype braillewindowsstate;

void braillewindowsstatetype::reset() { *this = braillewindowsstatetype(); }

namespace {
const bool registered = registerreset([] { braillewindowsstate.reset(); });
}  // namespace

namespace {

// Trailing blanks are no text: panning stops at the last word.
std::string trimmed(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// A message box's text on one line.
std::string oneline(const QString& text) {
  std::string line = fromqstring(text);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

// The display's editing and moving keys reach a window as the keyboard's
// would: through its window handle, so that the keyboard layer sees them.
void sendkey(QWidget* window, const braillekey& key) {
  int qtkey = 0;
  QString text;
  switch (key.what) {
    case braillekey::space: qtkey = Qt::Key_Space; text = QStringLiteral(" "); break;
    case braillekey::enter: qtkey = Qt::Key_Return; text = QStringLiteral("\r"); break;
    case braillekey::backspace: qtkey = Qt::Key_Backspace; text = QStringLiteral("\b"); break;
    case braillekey::escape: qtkey = Qt::Key_Escape; text = QString(QChar(27)); break;
    case braillekey::del: qtkey = Qt::Key_Delete; break;
    case braillekey::left: qtkey = Qt::Key_Left; break;
    case braillekey::right: qtkey = Qt::Key_Right; break;
    case braillekey::up: qtkey = Qt::Key_Up; break;
    case braillekey::down: qtkey = Qt::Key_Down; break;
    case braillekey::home: qtkey = Qt::Key_Home; break;
    case braillekey::end: qtkey = Qt::Key_End; break;
    default: return;
  }
  QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
  if (handle == nullptr || !window->isVisible()) return;
  QKeyEvent press(QEvent::KeyPress, qtkey, Qt::NoModifier, text);
  QCoreApplication::sendEvent(handle, &press);
  // The press may have closed the window (Enter on a message box).
  if (handle == window->windowHandle() && window->isVisible()) {
    QKeyEvent release(QEvent::KeyRelease, qtkey, Qt::NoModifier, text);
    QCoreApplication::sendEvent(handle, &release);
  }
}

// The display is taken while a window of the application is active, and
// given back when another application's window is. The window id is not
// passed: on X11 BRLTTY learns which window has the focus only from a
// focus teller (xbrlapi), and without one a client naming its window is
// never shown; taking the session's terminal while active works with and
// without it, and under Wayland.
void followfocus() {
  brailledisplayfocus(QGuiApplication::applicationState() == Qt::ApplicationActive, 0);
}

}  // namespace

namespace {

int screencursorcode() { return consolestate.screencursor.getrow() * 256 + consolestate.screencursor.getcolumn(); }

// The screen line the display shows while it follows the cursor: the
// cursor's, or the line just printed when a PRINT ended its line.
int cursorline() {
  const int row = std::min<int>(consolestate.screencursor.getrow(), screenrows - 1);
  if (row > 0 && consolestate.screencursor.getcolumn() == 0 &&
      trimmed(consolestate.screenlines[std::size_t(row)]).empty())
    return row - 1;
  return row;
}

// New output (the screen or its cursor changed) brings the display back to
// the cursor's line, as BRLTTY does on a console.
void followoutput() {
  auto& s = braillewindowsstate;
  if (s.readingrow < 0) return;
  if (s.readcursor != screencursorcode() ||
      !std::equal(s.readscreen.begin(), s.readscreen.end(), consolestate.screenlines.begin(),
                  consolestate.screenlines.end()))
    s.readingrow = -1;
}

// The display's reading keys in the main window: they move over the 24
// screen lines; the game does not see them.
void readscreenline(const braillekey& key) {
  auto& s = braillewindowsstate;
  followoutput();
  const int from = s.readingrow >= 0 ? s.readingrow : cursorline();
  int to = from;
  switch (key.what) {
    case braillekey::lineup: to = std::max(from - 1, 0); break;
    case braillekey::linedown: to = std::min(from + 1, screenrows - 1); break;
    case braillekey::top: to = 0; break;
    case braillekey::bottom: to = screenrows - 1; break;
    default: to = -1; break;
  }
  if (to == from && key.what != braillekey::top && key.what != braillekey::bottom) return;
  if (to < 0 || to == cursorline()) {
    s.readingrow = -1;
  } else {
    if (s.readingrow < 0) {
      s.readscreen.assign(consolestate.screenlines.begin(), consolestate.screenlines.end());
      s.readcursor = screencursorcode();
    }
    s.readingrow = to;
  }
  s.readfromend = key.panned && key.what == braillekey::lineup;
  showbraillewindow();
}

}  // namespace

void braillewindowline(std::string& line, int& cursor) {
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    line = oneline(box->text());
    cursor = -1;
  } else if (reviewstate.reviewopen) {
    line = reviewlinetext();
    cursor = reviewcaretcolumn();
  } else if (inputdialog != nullptr && inputdialog->isVisible()) {
    line = fromqstring(inputdialog->inputedit->text());
    cursor = inputdialog->inputedit->cursorPosition();
  } else if (modal != nullptr && modal != mainwindow) {
    // A settings dialog or the about box: its title says where the user is.
    line = oneline(modal->windowTitle());
    cursor = -1;
  } else {
    // A PRINT that ended its line leaves the cursor at the start of an
    // empty one: the line just printed is shown, without a cursor, until
    // the next output.
    const int cursorrow = std::min<int>(consolestate.screencursor.getrow(), screenrows - 1);
    const int row = braillewindowsstate.readingrow >= 0 ? braillewindowsstate.readingrow : cursorline();
    line = trimmed(consolestate.screenlines[std::size_t(row)]);
    cursor = row == cursorrow ? consolestate.screencursor.getcolumn() : -1;
  }
}

void showbraillewindow() {
  if (!braillewindowsstate.started) return;
  followoutput();
  std::string line;
  int cursor = -1;
  braillewindowline(line, cursor);
  brailledisplayshow(line, cursor, std::exchange(braillewindowsstate.readfromend, false));
}

void brailledisplaykey(const braillekey& key) {
  const bool dots = key.what == braillekey::typed || key.what == braillekey::space;
  QWidget* modal = QApplication::activeModalWidget();
  if (qobject_cast<QMessageBox*>(modal) != nullptr) {
    if (!dots || key.what == braillekey::space) sendkey(modal, key);
  } else if (reviewstate.reviewopen) {
    if (key.what == braillekey::route) {
      // As an arrow key's press silences what is being said.
      if (speechstate.voiceready) stopspeech();
      routereviewcaret(key.column);
    } else if ((key.what == braillekey::lineup || key.what == braillekey::linedown) && !key.panned) {
      // The review reads by lines already: the display's line keys are its arrows.
      braillekey arrow = key;
      arrow.what = key.what == braillekey::lineup ? braillekey::up : braillekey::down;
      sendkey(reviewwindow, arrow);
    } else if (!dots) {
      sendkey(reviewwindow, key);
    }
  } else if (inputdialog != nullptr && inputdialog->isVisible()) {
    if (dots)
      inputdialog->typedots(dotpattern(std::uint8_t(key.dots), key.what == braillekey::space));
    else if (key.what == braillekey::route)
      inputdialog->routecaret(key.column);
    else
      sendkey(inputdialog, key);
  } else if (modal != nullptr && modal != mainwindow) {
    if (!dots || key.what == braillekey::space) sendkey(modal, key);
  } else if (key.what == braillekey::lineup || key.what == braillekey::linedown ||
             key.what == braillekey::top || key.what == braillekey::bottom ||
             key.what == braillekey::tocursor) {
    if (mainwindow != nullptr) readscreenline(key);
  } else if (mainwindow != nullptr) {
    mainwindow->displaykey(key);
  }
}

void startbrailledisplay() {
  stopbrailledisplay();
  readbrailledisplay();
  if (!settingsstate.brailledisplayon) return;
  braillewindowsstate.started = true;
  braillewindowsstate.watcher = std::make_unique<QObject>();
  QObject* watcher = braillewindowsstate.watcher.get();
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // A window coming to the front or a message box opening or closing moves
  // the focus; a closing window leaves the modal windows only after that.
  QObject::connect(app, &QApplication::focusChanged, watcher, [watcher] {
    showbraillewindow();
    QTimer::singleShot(0, watcher, [] { showbraillewindow(); });
  });
  QObject::connect(app, &QGuiApplication::applicationStateChanged, watcher, [] {
    followfocus();
    showbraillewindow();
  });
  if (inputdialog != nullptr) {
    QObject::connect(inputdialog->inputedit, &QLineEdit::textChanged, watcher, [] { showbraillewindow(); });
    QObject::connect(inputdialog->inputedit, &QLineEdit::cursorPositionChanged, watcher,
                     [] { showbraillewindow(); });
  }
  reviewchanged = [] { showbraillewindow(); };
  braillekeyhandler = [](const braillekey& key) { brailledisplaykey(key); };
  followfocus();
  brailledisplayenable(true);
  showbraillewindow();
}

void stopbrailledisplay() {
  if (!braillewindowsstate.started) return;
  braillekeyhandler = nullptr;
  reviewchanged = nullptr;
  brailledisplayenable(false);
  braillewindowsstate.reset();
}
