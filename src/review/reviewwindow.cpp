#include "review/reviewwindow.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/texts.h"
#include "console/input.h"
#include "console/memory.h"
#include "ui/qtstrings.h"
#include "ui/keyboard.h"
#include "ui/ui.h"
#include "modulestate/modulestate.h"
#include "sound/sound.h"
#include "speech/speechfront.h"

reviewstatetype reviewstate;
// Outside the state struct: the entry creates and destroys the window, which
// no reset can do.
ReviewWindow* reviewwindow = nullptr;
std::function<void()> reviewchanged;

void reviewstatetype::reset() { *this = reviewstatetype{}; }

namespace {
const bool registered = registerreset([] {
  reviewstate.reset();
  reviewchanged = nullptr;
});
}  // namespace

namespace {

// The address whose byte 1 keeps the review closed.
constexpr double reviewlockaddress = 50730;

int linelength(int line) {
  return line < screenrows ? int(reviewstate.reviewlines[std::size_t(line)].size()) : 0;
}

std::size_t caretoffset() {
  std::size_t offset = 0;
  for (int i = 0; i < reviewstate.caretline && i < screenrows; ++i) offset += std::size_t(linelength(i)) + 2;
  return offset + std::size_t(reviewstate.caretcolumn);
}

bool isblank(char c) { return c == ' ' || c == '\t'; }

// The caret moves of a read-only multi-line text box. Words are runs of
// non-blanks: a comma ends the spoken word but does not stop the caret.
enum class caretmove { none, left, right, home, end, up, down, wordleft, wordright, textstart, textend, pageup, pagedown };

caretmove movefor(int key, Qt::KeyboardModifiers shift) {
  // With Alt held the keys are system keys, which the text box leaves alone.
  if (shift & Qt::AltModifier) return caretmove::none;
  const bool ctrl = shift & Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Left: return ctrl ? caretmove::wordleft : caretmove::left;
    case Qt::Key_Right: return ctrl ? caretmove::wordright : caretmove::right;
    case Qt::Key_Home: return ctrl ? caretmove::textstart : caretmove::home;
    case Qt::Key_End: return ctrl ? caretmove::textend : caretmove::end;
    case Qt::Key_Up: return caretmove::up;
    case Qt::Key_Down: return caretmove::down;
    case Qt::Key_PageUp: return caretmove::pageup;
    case Qt::Key_PageDown: return caretmove::pagedown;
    default: return caretmove::none;
  }
}

// Start of the next word on the line, or the line's end; from the line's end,
// the start of the next line.
int wordright(const std::string& s, int column) {
  std::size_t i = std::size_t(column);
  if (!isblank(s[i]))
    while (i < s.size() && !isblank(s[i])) ++i;
  while (i < s.size() && isblank(s[i])) ++i;
  return int(i);
}

// Start of the word before the caret, or the line's start.
int wordleft(const std::string& s, int column) {
  std::size_t i = std::size_t(column) - 1;
  while (i > 0 && isblank(s[i])) --i;
  if (isblank(s[i])) return 0;
  while (i > 0 && !isblank(s[i - 1])) --i;
  return int(i);
}

void movecaret(caretmove move, int pagelines) {
  int& line = reviewstate.caretline;
  int& column = reviewstate.caretcolumn;
  auto toline = [&](int l) {
    line = std::clamp(l, 0, screenrows);
    column = std::min(column, linelength(line));
  };
  switch (move) {
    case caretmove::none: return;
    case caretmove::left:
      if (column > 0) {
        --column;
      } else if (line > 0) {
        --line;
        column = linelength(line);
      }
      break;
    case caretmove::right:
      if (column < linelength(line)) {
        ++column;
      } else if (line < screenrows) {
        ++line;
        column = 0;
      }
      break;
    case caretmove::home: column = 0; break;
    case caretmove::end: column = linelength(line); break;
    case caretmove::up: toline(line - 1); break;
    case caretmove::down: toline(line + 1); break;
    case caretmove::pageup: toline(line - pagelines); break;
    case caretmove::pagedown: toline(line + pagelines); break;
    case caretmove::textstart: line = column = 0; break;
    case caretmove::textend: line = screenrows; column = 0; break;
    case caretmove::wordright:
      if (column < linelength(line)) {
        column = wordright(reviewstate.reviewlines[std::size_t(line)], column);
      } else if (line < screenrows) {
        ++line;
        column = 0;
      }
      break;
    case caretmove::wordleft:
      if (column > 0) {
        column = wordleft(reviewstate.reviewlines[std::size_t(line)], column);
      } else if (line > 0) {
        --line;
        column = linelength(line);
      }
      break;
  }
  if (reviewwindow) reviewwindow->showcaret();
  if (reviewchanged) reviewchanged();
}

// The click that marks a further press at an edge.
void edgeanswer(bool atedge) {
  if (!atedge) {
    reviewstate.reviewatedge = false;
  } else if (!reviewstate.reviewatedge) {
    reviewstate.reviewatedge = true;
  } else {
    playclick(16);
  }
}

// A move a screen reader reads itself, unless it passes over it.
speechkind readerskind(speechkind kind) { return reviewstate.readermisses ? speechkind::own : kind; }

void lineanswer() {
  edgeanswer(reviewstate.caretline == 0 || reviewstate.caretline >= screenrows);
  std::string line = reviewlinetext();
  speakwait(line.empty() ? loadtext(txt::emptyline) : line, readerskind(speechkind::reviewline));
}

void characteranswer(int key, bool ctrl) {
  const std::string text = reviewtext();
  const std::size_t offset = std::min(caretoffset(), text.size());
  edgeanswer(offset == 0 || offset == text.size());
  if (text.empty()) return;
  if (!ctrl) {
    if (offset < text.size()) speakkey(std::string(1, text[offset]), readerskind(speechkind::caretcharacter));
    return;
  }
  if (key != Qt::Key_Left && key != Qt::Key_Right) return;
  std::size_t end = text.find_first_of(worddelimiters, offset);
  std::string word = text.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
  if (!word.empty()) speakwait(word);
}

// A quick tap of the opening arrow is released during the opening tones,
// while its release still goes to the window that opened the review: it is
// answered here, once the review is in front, as its release there would be.
void answeropeningrelease() {
  const int key = reviewstate.openingkey;
  if (key == 0 || !reviewwindow || !reviewwindow->isVisible()) return;
  if (keyheld(virtualkey(key))) return;
  reviewstate.openingkey = 0;
  reviewwindow->virtualscrmemoKeyUp(key, {});
}

// A control character would break the text box's lines; the review text
// keeps it.
QString displayline(const std::string& line) {
  std::string shown = line;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return toqstring(shown);
}

}  // namespace

ReviewWindow::ReviewWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("reviewwindow");

  virtualscrmemo = new QPlainTextEdit(this);
  virtualscrmemo->setObjectName("virtualscrmemo");
  virtualscrmemo->setReadOnly(true);
  // Keyboard interaction shows the caret; the moves themselves are ours.
  virtualscrmemo->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
  virtualscrmemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  virtualscrmemo->setFont(font);
  {
    // The 24 lines and the place after them, 80 columns, without scrolling.
    QFontMetrics fm(font);
    int margin = int(virtualscrmemo->document()->documentMargin()) * 2 + virtualscrmemo->frameWidth() * 2;
    virtualscrmemo->setMinimumSize(fm.horizontalAdvance(QString(screencolumns + 1, QLatin1Char('M'))) + margin + 4,
                                   fm.lineSpacing() * (screenrows + 1) + margin + 4);
  }
  virtualscrmemo->installEventFilter(this);

  closebitbtn = new QPushButton(this);
  closebitbtn->setObjectName("closebitbtn");
  closebitbtn->setDefault(true);
  // Tab never leaves the text box; the button answers its accelerator.
  closebitbtn->setFocusPolicy(Qt::NoFocus);
  connect(closebitbtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(closebitbtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(virtualscrmemo, 1);
  layout->addLayout(buttons);
}

ReviewWindow* createreviewwindow() {
  reviewwindow = new ReviewWindow;
  reviewwindow->FormCreate();
  return reviewwindow;
}

void destroyreviewwindow() {
  delete reviewwindow;
  reviewwindow = nullptr;
}

void ReviewWindow::FormCreate() {
  setWindowTitle(toqstring(loadtext(txt::screen)));
  closebitbtn->setText(toqstring(loadtext(txt::closecaption)));
  virtualscrmemo->setAccessibleName(toqstring(loadtext(txt::screenreview)));
  // Its viewport reports the box's focus as its own: named alike.
  virtualscrmemo->viewport()->setAccessibleName(virtualscrmemo->accessibleName());
}

bool ReviewWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched != virtualscrmemo) return QDialog::eventFilter(watched, e);
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    virtualscrmemoKeyDown(k->key(), k->modifiers());
    // The text box moves its caret after the handler, as long as it is open.
    if (isVisible()) {
      int pagelines = std::max(1, virtualscrmemo->viewport()->height() / virtualscrmemo->fontMetrics().lineSpacing());
      const caretmove move = movefor(k->key(), k->modifiers());
      reviewstate.wordmove = move == caretmove::wordleft || move == caretmove::wordright;
      // The word is the application's to read (the word at the caret); a
      // screen reader told of the move would read the word passed over
      // instead, or, over punctuation, nothing.
      if (reviewstate.wordmove) {
        withoutcaretnotice(virtualscrmemo, virtualscrmemo->textCursor().position(),
                           [&] { movecaret(move, pagelines); });
      } else if (move != caretmove::none) {
        movecaret(move, pagelines);
        reviewstate.readermisses = readerpassesover(virtualscrmemo, virtualscrmemo->textCursor().position());
      }
    }
    return true;
  }
  if (e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    // A held key repeats its press; its one release comes when it is let go.
    if (!k->isAutoRepeat()) {
      if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) reviewstate.openingkey = 0;
      virtualscrmemoKeyUp(k->key(), k->modifiers());
    }
    return true;
  }
  // Posted, not answered here: the focus comes while the window is being
  // shown, before its modal loop runs, and a key that closes the window
  // during the line's reading would then leave that loop waiting for ever.
  if (e->type() == QEvent::FocusIn) QTimer::singleShot(0, this, [] { answeropeningrelease(); });
  return QDialog::eventFilter(watched, e);
}

void ReviewWindow::virtualscrmemoKeyDown(int key, Qt::KeyboardModifiers /*shift*/) {
  if (speechstate.voiceready) {
    stopspeech();
    if (key == Qt::Key_F2)
      speakwait(loadtext(txt::line) + " " + std::to_string(reviewstate.caretline + 1) + ", " +
                loadtext(txt::column) + " " + std::to_string(reviewstate.caretcolumn + 1));
  }
  if (key == Qt::Key_Escape) reject();
}

void ReviewWindow::virtualscrmemoKeyUp(int key, Qt::KeyboardModifiers shift) {
  if (!speechstate.voiceready) return;
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      lineanswer();
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
      characteranswer(key, (shift & Qt::ControlModifier) || reviewstate.wordmove);
      break;
    default:
      break;
  }
}

void ReviewWindow::showreviewtext() {
  QString text;
  for (const std::string& line : reviewstate.reviewlines) text += displayline(line) + QLatin1Char('\n');
  virtualscrmemo->setPlainText(text);
  showcaret();
}

void ReviewWindow::showcaret() {
  QTextBlock block = virtualscrmemo->document()->findBlockByNumber(reviewstate.caretline);
  if (!block.isValid()) return;
  QTextCursor caret(block);
  caret.setPosition(block.position() + std::min(reviewstate.caretcolumn, block.length() - 1));
  virtualscrmemo->setTextCursor(caret);
  virtualscrmemo->ensureCursorVisible();
}

namespace {

// Opens the window modally on these lines, announced as title (and, with
// retitle, titled so until it closes), and returns when it has been closed.
void openreview(const std::array<std::string, screenrows>& lines, const std::string& title, bool retitle) {
  // The window is modal: a second opening can only come from a key handled
  // while this one plays its opening tones.
  if (reviewstate.reviewopen || !reviewwindow) return;
  struct openguard {
    openguard() { reviewstate.reviewopen = true; }
    ~openguard() { reviewstate.reviewopen = false; }
  };
  {
    openguard open;
    reviewstate.openingkey = keyheld(vk::up) ? Qt::Key_Up : keyheld(vk::down) ? Qt::Key_Down : 0;
    forgettypedkey();
    const QString windowtitle = reviewwindow->windowTitle();
    if (retitle) reviewwindow->setWindowTitle(toqstring(title));
    reviewwindow->virtualscrmemo->setFocus();
    reviewstate.reviewlines = lines;
    reviewstate.caretline = 0;
    reviewstate.caretcolumn = 0;
    reviewwindow->showreviewtext();
    if (reviewchanged) reviewchanged();
    playtones({300, 450}, 100, 5);
    speaknowait(title, speechkind::focus);
    // Answered as soon as the window shows, if the key is up by then.
    QTimer::singleShot(0, reviewwindow, [] { answeropeningrelease(); });
    // Esc, the close button and the close box all end it with cancel.
    reviewwindow->exec();
    reviewstate.openingkey = 0;
    reviewwindow->setWindowTitle(windowtitle);
  }
  if (reviewchanged) reviewchanged();
  playtones({300, 450}, 100, 5);
  speakwait(loadtext(txt::endofscreen));
}

}  // namespace

void showscreenreview() {
  if (peek(reviewlockaddress) == 1) return;
  openreview(consolestate.screenlines, loadtext(txt::screen), false);
}

void showtextreview(const std::vector<std::string>& lines, const std::string& title) {
  std::array<std::string, screenrows> shown;
  for (std::size_t i = 0; i < shown.size() && i < lines.size(); ++i) shown[i] = lines[i];
  openreview(shown, title, true);
}

std::string reviewtext() {
  std::string text;
  for (const std::string& line : reviewstate.reviewlines) text += line + "\r\n";
  return text;
}

std::string reviewlinetext() {
  int line = reviewstate.caretline;
  return line >= 0 && line < screenrows ? reviewstate.reviewlines[std::size_t(line)] : std::string();
}

int reviewcaretcolumn() { return reviewstate.caretcolumn; }

void routereviewcaret(int column) {
  reviewstate.caretcolumn = std::clamp(column, 0, linelength(reviewstate.caretline));
  if (reviewwindow) reviewwindow->showcaret();
  if (reviewchanged) reviewchanged();
  if (speechstate.voiceready) characteranswer(Qt::Key_Right, false);
}
