// The main window: the 24-line screen, the menus, the Start command and the
// ways out.
#pragma once
#include <QMainWindow>

class QAction;
class QActionGroup;
class QMenu;
class QPlainTextEdit;
class QTimer;

// True once the game has been started since the application started.
extern bool startedonce;

// The executable's full path; the window title and the settings file's name
// come from it.
extern std::string executablepath;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  QPlainTextEdit* printmemo;
  QTimer* Timer;
  QMenu* Programmenu;
  QAction* Startsubmenu;
  QAction* exitsubmenu;
  QMenu* settingsmenu;
  QAction* braillekeyboarditem;
  QAction* soundssubmenu;
  QAction* Voicesubmenu;
  QAction* usesapi5submenu;
  QAction* environmentsubmenu;
  QMenu* helpmenu;
  QAction* aboutsubmenu;

  void FormCreate();
  void StartsubmenuClick();
  void exitsubmenuClick();
  void aboutsubmenuClick();
  void usesapi5submenuClick();
  void VoicesubmenuClick();
  void braillekeyboarditemClick();
  void soundssubmenuClick();
  void environmentsubmenuClick();

  // Whether the built-in program is running (Start is under way).
  bool running() const { return gamerunning; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void setcaptions();
  void showscreen();
  void setrunningitems(bool enabled);
  bool gamerunning = false;
};
extern MainWindow* mainwindow;

// The window title: the executable's name before its first dot, " - ", text 1.
std::string windowtitle(const std::string& exepath);
