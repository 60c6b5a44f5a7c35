// The input dialog: where the user types a line for INPUT. Every key or
// braille chord is echoed, the caret's moves are spoken by character and by
// word, and clicks and the beep mark the edges of the text.
#pragma once
#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

// The dialog's state; the chord held is the braille keyboard's (chordstate).
struct inputdialogstatetype {
  std::string chordtext;       // the chord's text: looked ahead at a press, committed at a release
  bool atedge = false;         // the caret has been reported at an edge once already
  bool announcefocus = false;  // the edit box reads its line when it gains the focus
  // The last key pressed moved the caret by a word: its release reads the
  // word, also when Ctrl was let go before it.
  bool wordmove = false;
  // A screen reader passes over the last caret move (it lands where the
  // reader last knew the caret, before word moves kept from it): the
  // application reads the character itself.
  bool readermisses = false;
  void reset();
};
extern inputdialogstatetype inputdialogstate;

// What a key pressed in the edit box does besides the edit box's own work,
// decided before the edit box moves the caret or deletes.
struct keydownaction {
  bool click = false;    // playclick 2
  bool beep = false;     // playbeep
  bool saykey = false;   // speakkey of key
  std::string key;
  bool saytext = false;  // speakwait of text
  std::string text;
  bool review = false;   // showscreenreview
  bool end = false;      // save the memory image and end at once
};
// text is the edit box's line (Windows-1250), caret the number of
// characters before the caret, typed keytext of the key.
keydownaction decidekeydown(int key, bool alt, bool braille, const std::string& text, int caret,
                            const std::string& typed);

// The word at position at: the characters from there up to the first of
// worddelimiters or the end of the text; possibly empty.
std::string wordat(const std::string& text, std::size_t at);

// Where Ctrl with Left or Right moves the caret: to the start of the next
// word, or of this or the previous word. Words are separated by blanks (a
// comma stays with the word before it), as the notetaker's edit line does.
std::size_t wordmove(const std::string& text, std::size_t caret, bool forward);

class InputDialog : public QDialog {
  Q_OBJECT
 public:
  explicit InputDialog(QWidget* parent = nullptr);
  ~InputDialog() override;
  void FormCreate();

  QLineEdit* inputedit;
  QPushButton* Enterbitbtn;
  QPushButton* exitprogrambtn;

  // Empties the edit box, gives it the focus and shows the dialog modally;
  // true when the user confirmed the line, which is then in line.
  bool askline(std::string& line);

  // The edit box's key events, in the order a key's messages come: key
  // down, then each character it types, then key up. keydown returns what
  // is done once the edit box has had the key; keypress sets key to 0 when
  // the edit box must not receive it and returns the text to echo then.
  keydownaction inputeditKeyDown(int key, Qt::KeyboardModifiers shift);
  std::string inputeditKeyPress(char& key);
  void inputeditKeyUp(int key, Qt::KeyboardModifiers shift);
  void inputeditEnter();
  void EnterbitbtnEnter();
  void exitprogrambtnEnter();
  void exitprogrambtnClick();
  void FormClose();

  // A cell typed on a braille display's own keys (its dot pattern, " " for
  // the space bar): typed, echoed and spoken as the same chord of the dot
  // keys would be, whether or not the chord keyboard is on.
  void typedots(const std::string& pattern);
  // A routing key above column of the edit line: the caret moves there and
  // the move is answered as the Right arrow's is.
  void routecaret(int column);

  // Whether the dialog was shown and has not yet given the focus to a control.
  bool justshown = false;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void done(int result) override;
};
extern InputDialog* inputdialog;

// The entry creates the dialog (its start-up handler runs then, with
// inputdialog already set) and destroys it; inputdialog is the one instance.
InputDialog* createinputdialog();
void destroyinputdialog();
// INPUT's line through the dialog, as consoleinput.showinputdialog asks for
// it: false without the dialog.
bool askinputline(std::string& line);
