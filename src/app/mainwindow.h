// The main window: the 24-line screen, the menus, the Start command and the
// ways out.
#pragma once
#include <QMainWindow>
#include <functional>
#include <string>

#include "base/settings.h"
#include "brailledisplay/brailledisplay.h"

class QAction;
class QActionGroup;
class QMenu;
class QPlainTextEdit;
class QTimer;

// The application's own state.
struct appstatetype {
  // True once the game has been started since the application started.
  bool startedonce = false;
  // The executable's full path; the window title and the settings file's
  // name come from it.
  std::string executablepath = "zelkra";
  // The text the main window's key being typed produced, kept from its press
  // to its release.
  std::string lastkeytext;
  // A chord's first release has made its text pending: the releases of its
  // other keys leave that text for the program, as a single key's text stays
  // until taken or replaced by the next key.
  bool chordreleased = false;
  void reset() { *this = appstatetype{}; }
};
extern appstatetype appstate;

// The character that stands for the arrow keys held: 128, plus 1 for Up, 2
// Down, 4 Left, 8 Right, plus 16 with Shift and 32 with the space bar.
unsigned char arrowcode(bool up, bool down, bool left, bool right, bool shift, bool space);

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  QPlainTextEdit* printmemo;
  QMenu* Programmenu;
  QAction* Startsubmenu;
  QAction* openprogramitem;
  QAction* exitsubmenu;
  QMenu* settingsmenu;
  QAction* braillekeyboarditem;
  QAction* soundssubmenu;
  QAction* Voicesubmenu;
  QAction* usesapi5submenu;
  QAction* environmentsubmenu;
  QMenu* screenreadermenu;
  QAction* screenreaderautomaticitem;
  QAction* screenreaderownvoiceitem;
  QMenu* helpmenu;
  QAction* aboutsubmenu;
  QAction* howtoplayitem;
  // SOUND's timer, which the sound module owns; shown here as the window's.
  const QTimer* Timer;

  // The start-up steps about the window's own widgets, which the entry runs
  // in its start-up sequence: the title and the captions; the engine kind's
  // item made visible and the marks as they stand; the marks the settings
  // file gave; the Voice item as voiceallowed and sapi5 allow it; the screen
  // reader choice marked.
  void showtitle(const std::string& title);
  settingsmarks shownmarks();
  void showmarks(const settingsmarks& marks);
  void showvoiceitem();
  void showscreenreadermode();
  // Shows the console's screen lines, the caret at the screen cursor.
  void showscreen();
  void StartsubmenuClick();
  // Program, Open program: a BASIC program chosen in a file dialog, run.
  void openprogramitemClick();
  // Runs the BASIC program in the file (its path in the file system's
  // encoding) as Start runs the game: the items disabled meanwhile and
  // "hotovo" at the end. A file that cannot be read or parsed is said and
  // shown, and the window stays ready.
  void runprogramfile(const std::string& path);
  void exitsubmenuClick();
  void aboutsubmenuClick();
  // Help, How to play: the game's rules in the screen review's window.
  void howtoplayitemClick();
  void usesapi5submenuClick();
  void VoicesubmenuClick();
  void braillekeyboarditemClick();
  void soundssubmenuClick();
  void environmentsubmenuClick();
  // A choice of the screen reader submenu: marked, set and saved.
  void screenreaderitemClick(int mode);

  // The keys typed in the window, seen before the screen gets them: key
  // down, then each character the key types, then key up.
  void FormKeyDown(int key, Qt::KeyboardModifiers shift);
  void FormKeyPress(char key);
  void FormKeyUp(int key, Qt::KeyboardModifiers shift);
  // A key of a braille display while the window is in front: what its
  // counterpart on the keyboard leaves for the program (typed dots as that
  // chord of the dot keys).
  void displaykey(const braillekey& key);

  // Whether the built-in program or a BASIC program is running.
  bool running() const { return gamerunning; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setcaptions();
  void setrunningitems(bool enabled);
  // The voice made ready and the items disabled, run, then "hotovo";
  // game: the game's language decides the voice.
  void runwithitemsdisabled(bool game, const std::function<void()>& run);
  void arrowkey(bool shift);
  void setbraillemark(bool on);
  bool gamerunning = false;
};
extern MainWindow* mainwindow;

// The window title: the executable's name before its first dot, " - ", text 1.
std::string windowtitle(const std::string& exepath);
