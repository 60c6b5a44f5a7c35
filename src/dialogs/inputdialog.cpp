#include "dialogs/inputdialog.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "base/settings.h"
#include "base/texts.h"
#include "braille/brailletable.h"
#include "braille/chord.h"
#include "console/input.h"
#include "console/memory.h"
#include "ui/qtstrings.h"
#include "ui/keyboard.h"
#include "modulestate/modulestate.h"
#include "ui/ui.h"
#include "review/reviewwindow.h"
#include "sound/sound.h"
#include "speech/speechfront.h"

// Outside the state struct: the entry creates and destroys the window, which
// no reset can do.
InputDialog* inputdialog = nullptr;
inputdialogstatetype inputdialogstate;

void inputdialogstatetype::reset() { *this = inputdialogstatetype(); }

namespace {
const bool inputdialogstateregistered = registerreset([] { inputdialogstate.reset(); });
}  // namespace

std::string wordat(const std::string& text, std::size_t at) {
  if (at >= text.size()) return {};
  std::size_t stop = text.find_first_of(worddelimiters, at);
  return text.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
}

std::size_t wordmove(const std::string& text, std::size_t caret, bool forward) {
  auto blank = [&](std::size_t i) { return text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'; };
  std::size_t at = std::min(caret, text.size());
  if (forward) {
    while (at < text.size() && !blank(at)) ++at;
    while (at < text.size() && blank(at)) ++at;
  } else {
    while (at > 0 && blank(at - 1)) --at;
    while (at > 0 && !blank(at - 1)) --at;
  }
  return at;
}

keydownaction decidekeydown(int key, bool alt, bool braille, const std::string& text, int caret,
                            const std::string& typed) {
  keydownaction a;
  const auto length = int(text.size());
  if (key == vk::back) {
    a.click = true;
    if (caret > 0) {
      a.saykey = true;
      a.key = text.substr(std::size_t(caret - 1), 1);
    } else {
      a.beep = true;
    }
  } else if (key == vk::del) {
    a.click = true;
    if (caret < length) {
      a.saykey = true;
      a.key = text.substr(std::size_t(caret), 1);
    } else {
      a.beep = true;
    }
  } else if (key == vk::up && alt) {
    a.saytext = true;
    a.text = text.empty() ? loadtext(txt::emptyline) : text;
  } else if (!braille && !alt) {
    a.saykey = true;
    a.key = typed;
  }
  a.review = (key == vk::up || key == vk::down) && !alt;
  a.end = key == vk::f4 && alt;
  return a;
}

namespace {

// Where typing goes in: the selection's start, or the caret.
int caretof(const QLineEdit* edit) {
  return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

// A caption as it is heard: without the mark of its access key.
std::string spokencaption(const QPushButton* button) { return fromqstring(withoutaccelerator(button->text())); }

// The moves of focus that are a control being entered: not the window
// coming back to the front, nor a menu closing.
bool entered(const QFocusEvent* e) {
  return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

// The edit box hands its keys to the dialog's handlers in the order their
// messages come, and lets the handlers speak only once it has moved the
// caret or inserted: speech can handle further keys meanwhile, and those
// must find this one already typed.
class lineedit : public QLineEdit {
 public:
  lineedit(InputDialog* owner) : QLineEdit(owner), dialog(owner) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const int key = virtualkey(*e);
    keydownaction down = dialog->inputeditKeyDown(key, e->modifiers());
    bool pass = true;
    std::string echo;
    for (char c : typedtext(*e)) {
      std::string said = dialog->inputeditKeyPress(c);
      if (c == '\0') pass = false;
      if (!said.empty()) echo = said;
    }
    // A key with Alt held is a command (an accelerator, Alt+Up, Alt+F4),
    // never typing: the edit box would otherwise insert its letter unheard.
    const bool command = (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier) &&
                         !e->text().isEmpty();
    inputdialogstate.wordmove = (key == vk::left || key == vk::right) && (e->modifiers() & Qt::ControlModifier);
    if (!pass || command)
      e->accept();
    else if (inputdialogstate.wordmove)
      movebyword(key == vk::right, e->modifiers() & Qt::ShiftModifier);
    else
      QLineEdit::keyPressEvent(e);
    if (!inputdialogstate.wordmove) inputdialogstate.readermisses = readerpassesover(this, cursorPosition());
    if (down.click) playclick(2);
    if (down.beep) playbeep();
    if (down.saykey) speakkey(down.key, speechkind::typedcharacter);
    if (down.saytext) speakwait(down.text);
    if (!echo.empty()) speakkey(echo.substr(0, 1));
    if (down.review) showscreenreview();
    if (down.end) {
      saveramimage();
      endatonce();
    }
  }
  // The word is the application's to read (the word at the caret); a screen
  // reader told of the move would read the word passed over instead.
  void movebyword(bool forward, bool select) {
    const auto from = std::size_t(cursorPosition());
    const auto to = wordmove(fromqstring(text()), from, forward);
    withoutcaretnotice(this, cursorPosition(), [&] {
      if (forward)
        cursorForward(select, int(to - from));
      else
        cursorBackward(select, int(from - to));
    });
  }
  // A character composed from a dead key and a letter comes as an input
  // method's text, not as a key: it is typed and echoed the same way, and
  // the braille keyboard keeps it out as it keeps out every letter.
  void inputMethodEvent(QInputMethodEvent* e) override {
    if (settingsstate.braillekeys) {
      e->accept();
      return;
    }
    const std::string typed = fromqstring(e->commitString());
    QLineEdit::inputMethodEvent(e);
    if (!typed.empty()) speakkey(typed, speechkind::typedcharacter);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    QLineEdit::keyReleaseEvent(e);
    dialog->inputeditKeyUp(virtualkey(*e), e->modifiers());
  }
  void focusInEvent(QFocusEvent* e) override {
    QLineEdit::focusInEvent(e);
    const bool shown = dialog->justshown;
    dialog->justshown = false;
    if (entered(e) || shown) dialog->inputeditEnter();
  }

 private:
  InputDialog* dialog;
};

}  // namespace

InputDialog::InputDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("inputdialog");
  startkeyboard();
  resize(329, 113);
  inputedit = new lineedit(this);
  inputedit->setObjectName("inputedit");
  inputedit->setGeometry(16, 16, 297, 24);
  inputedit->setMaxLength(32767);
  Enterbitbtn = new QPushButton(this);
  Enterbitbtn->setObjectName("Enterbitbtn");
  Enterbitbtn->setGeometry(16, 64, 121, 28);
  Enterbitbtn->setDefault(true);
  exitprogrambtn = new QPushButton(this);
  exitprogrambtn->setObjectName("exitprogrambtn");
  exitprogrambtn->setGeometry(160, 64, 153, 28);
  setTabOrder(inputedit, Enterbitbtn);
  setTabOrder(Enterbitbtn, exitprogrambtn);
  Enterbitbtn->installEventFilter(this);
  exitprogrambtn->installEventFilter(this);
  connect(Enterbitbtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(exitprogrambtn, &QPushButton::clicked, this, &InputDialog::exitprogrambtnClick);
}

InputDialog::~InputDialog() = default;

InputDialog* createinputdialog() {
  inputdialog = new InputDialog;
  inputdialog->FormCreate();
  return inputdialog;
}

void destroyinputdialog() {
  delete inputdialog;
  inputdialog = nullptr;
}

bool askinputline(std::string& line) { return inputdialog && inputdialog->askline(line); }

void InputDialog::FormCreate() {
  setWindowTitle(toqstring(loadtext(txt::enterdata)));
  Enterbitbtn->setText(toqstring(loadtext(txt::okcaption)));
  exitprogrambtn->setText(toqstring(loadtext(txt::exitprogram)));
  inputedit->setAccessibleName(toqstring(loadtext(txt::inputline)));
}

bool InputDialog::askline(std::string& line) {
  // Every showing starts silent: the edit box's focus at the showing is its
  // first entering.
  inputdialogstate.announcefocus = false;
  inputedit->clear();
  inputedit->setFocus();
  if (exec() != QDialog::Accepted) return false;
  line = fromqstring(inputedit->text());
  return true;
}

keydownaction InputDialog::inputeditKeyDown(int key, Qt::KeyboardModifiers shift) {
  stopspeech();
  const std::string text = fromqstring(inputedit->text());
  return decidekeydown(key, shift & Qt::AltModifier, settingsstate.braillekeys, text, caretof(inputedit), keytext(key));
}

std::string InputDialog::inputeditKeyPress(char& key) {
  if (!settingsstate.braillekeys) return {};
  inputdialogstate.chordtext.clear();
  forgetchord();
  if (static_cast<unsigned char>(key) >= 32) key = '\0';
  holdchord();
  std::string lookahead = brailletable.currentprefix;
  inputdialogstate.chordtext = translatechord(chordstate.chorddots, lookahead);
  return inputdialogstate.chordtext;
}

void InputDialog::inputeditKeyUp(int key, Qt::KeyboardModifiers shift) {
  if (settingsstate.braillekeys) {
    inputdialogstate.chordtext = typechord(chordstate.chorddots);
    forgetchord();
    if (!inputdialogstate.chordtext.empty()) {
      const int at = caretof(inputedit);
      const QString typed = toqstring(inputdialogstate.chordtext);
      QString line = inputedit->text();
      line.insert(at, typed);
      inputedit->setText(line);
      inputedit->setCursorPosition(at + int(typed.size()));
      inputdialogstate.chordtext.clear();
    }
  }

  const std::string text = fromqstring(inputedit->text());
  const auto caret = std::size_t(caretof(inputedit));
  const bool ctrl = (shift & Qt::ControlModifier) || inputdialogstate.wordmove;
  // At the end of the text there is no character after the caret: code 0,
  // which speaks nothing.
  const std::string after = caret < text.size() ? text.substr(caret, 1) : std::string(1, '\0');
  bool& atedge = inputdialogstate.atedge;
  // A move a screen reader reads itself, unless it passes over it.
  const speechkind caretkind = inputdialogstate.readermisses ? speechkind::own : speechkind::caretcharacter;
  switch (key) {
    case vk::left:
      if (text.empty())
        atedge = true;
      else if (ctrl)
        speakwait(wordat(text, caret));
      else
        speakkey(after, caretkind);
      if (caretof(inputedit) > 0)
        atedge = false;
      else if (!atedge)
        atedge = true;
      else
        playbeep();
      break;
    case vk::right:
      if (caret < text.size()) {
        if (ctrl) {
          speakwait(wordat(text, caret));
        } else {
          atedge = false;
          speakkey(after, caretkind);
        }
      } else if (!atedge) {
        atedge = true;
        playclick(2);
      } else {
        playclick(2);
        playbeep();
      }
      break;
    case vk::home:
      speakkey(after, caretkind);
      break;
    case vk::end:
      playclick(2);
      playbeep();
      // A screen reader says the end of the line there ("blank"); passing
      // over the move it says nothing, so the application says it.
      if (inputdialogstate.readermisses) speakwait(loadtext(txt::emptyline));
      break;
    default:
      break;
  }
}

void InputDialog::inputeditEnter() {
  endprefix();
  if (!inputdialogstate.announcefocus) {
    inputdialogstate.announcefocus = true;
    return;
  }
  stopspeech();
  const std::string text = fromqstring(inputedit->text());
  speakwait(text.empty() ? loadtext(txt::emptyline) : text, speechkind::focus);
}

void InputDialog::EnterbitbtnEnter() {
  stopspeech();
  inputdialogstate.announcefocus = true;
  speakwait(spokencaption(Enterbitbtn), speechkind::focus);
}

void InputDialog::exitprogrambtnEnter() {
  stopspeech();
  inputdialogstate.announcefocus = true;
  speakwait(spokencaption(exitprogrambtn), speechkind::focus);
}

void InputDialog::exitprogrambtnClick() {
  saveramimage();
  endatonce();
}

void InputDialog::closeEvent(QCloseEvent* e) {
  // Under a window manager Alt+F4 comes as a request to close, not as a
  // key; it ends the application as the key does, as does the close box.
  e->ignore();
  saveramimage();
  endatonce();
}

void InputDialog::FormClose() {
  inputdialogstate.announcefocus = false;
  endprefix();
}

void InputDialog::typedots(const std::string& pattern) {
  stopspeech();
  const std::string typed = typechord(pattern);
  if (typed.empty()) return;
  const int at = caretof(inputedit);
  const QString text = toqstring(typed);
  QString line = inputedit->text();
  line.insert(at, text);
  inputedit->setText(line);
  inputedit->setCursorPosition(at + int(text.size()));
  speakkey(typed.substr(0, 1));
}

void InputDialog::routecaret(int column) {
  stopspeech();
  inputedit->setCursorPosition(std::clamp(column, 0, int(inputedit->text().size())));
  inputeditKeyUp(vk::right, {});
}

void InputDialog::keyPressEvent(QKeyEvent* e) {
  // Escape does not close the dialog: only OK or the exit button end it.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void InputDialog::showEvent(QShowEvent* e) {
  // The edit box gets the focus with the window: that is its entering too.
  justshown = true;
  QDialog::showEvent(e);
}

bool InputDialog::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusIn) {
    justshown = false;
    if (entered(static_cast<QFocusEvent*>(e))) {
      if (watched == Enterbitbtn) EnterbitbtnEnter();
      if (watched == exitprogrambtn) exitprogrambtnEnter();
    }
  }
  return QDialog::eventFilter(watched, e);
}

void InputDialog::done(int result) {
  FormClose();
  QDialog::done(result);
}
