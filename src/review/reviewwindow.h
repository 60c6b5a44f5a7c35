// The screen review window: a frozen copy of the 24-line screen that the user
// walks by line, character and word, every move answered by speech and, at the
// edges of the text, by a click.
#pragma once
#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

class QPlainTextEdit;
class QPushButton;

// The review text is the frozen lines, each followed by "\r\n". Its caret is
// kept here as a line and a column rather than only in the text box, so that
// a braille display can show the review line and move the caret.
struct reviewstatetype {
  // The caret was already at an edge of the text at the previous key
  // release: the first arrival at an edge is silent, each further press clicks.
  // It outlives the window: the next opening starts from it.
  bool reviewatedge = false;
  // The screen's lines as they were when the window opened.
  std::array<std::string, screenrows> reviewlines;
  // 0..screenrows; screenrows is the empty place after the last line break.
  int caretline = 0;
  // 0..the length of the caret's line; the length stands before its line break.
  int caretcolumn = 0;
  // showscreenreview is filling or showing the window: a second call made
  // from a key handler meanwhile does nothing.
  bool reviewopen = false;
  // The arrow (a Qt key) whose press opened the window and whose release
  // has not been answered yet; 0 when none.
  int openingkey = 0;
  // The last key pressed moved the caret by a word: its release reads the
  // word, also when Ctrl was let go before it.
  bool wordmove = false;
  // A screen reader passes over the last move (it lands where the reader
  // last knew the caret, before word moves kept from it): the application
  // reads it itself.
  bool readermisses = false;
  void reset();
};
extern reviewstatetype reviewstate;

class ReviewWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ReviewWindow(QWidget* parent = nullptr);
  void FormCreate();

  QPlainTextEdit* virtualscrmemo;
  QPushButton* closebitbtn;

  void virtualscrmemoKeyDown(int key, Qt::KeyboardModifiers shift);
  void virtualscrmemoKeyUp(int key, Qt::KeyboardModifiers shift);
  // Puts the review text into the text box, the caret at its start.
  void showreviewtext();
  // Puts the text box's caret where the review caret is.
  void showcaret();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
};
extern ReviewWindow* reviewwindow;

// The entry creates the window (its start-up handler runs then, with
// reviewwindow already set) and destroys it; reviewwindow is the one instance.
ReviewWindow* createreviewwindow();
void destroyreviewwindow();

// Characters that end a spoken word, in the review and in the input dialog:
// carriage return, blank and comma.
inline constexpr std::string_view worddelimiters = "\r ,";

// Opens the window modally on a copy of the screen and returns when it has
// been closed. Does nothing at all when byte 50730 of the memory image is 1.
void showscreenreview();
// The same window on a text of up to 24 lines (more are left out), such as
// the game's rules: titled and announced as title, read as the screen is.
// The memory image's lock does not apply: the text is not the screen.
void showtextreview(const std::vector<std::string>& lines, const std::string& title);

// The whole review text: each frozen line followed by "\r\n".
std::string reviewtext();
// The text of the caret's line ("" on the place after the last line break),
// and the caret's column in it.
std::string reviewlinetext();
int reviewcaretcolumn();
// Moves the caret to column n of its line (clamped to the line) and answers
// as the Left and Right keys do: the edge click, then the character after
// the caret.
void routereviewcaret(int column);
#include "review/seams.h"
