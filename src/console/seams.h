// The console's calls up the module order. The console sits below the
// windows that show what it does, so it reaches them only through these
// hooks, which the entry sets when it creates the windows (tests set their
// own). An empty hook is a window that is not there.
#pragma once
#include <functional>
#include <string>

struct inputstate {
  // The input dialog (braille): empties its edit box, gives it the focus and
  // shows the dialog modally; true for the OK result, with the edit box's
  // text (Windows-1250) in line. The dialog sits above the console, so this
  // is INPUT's only way to reach it. Without it, INPUT behaves as if the
  // dialog had been closed without OK.
  std::function<bool(std::string& line)> showinputdialog;
  void reset() { *this = {}; }
};
// Set by: app
extern inputstate consoleinput;

// The main window (app): called after every change of the screen, so that
// the window shows the lines and the caret follows the cursor.
// Set by: app
extern std::function<void()> screenchanged;
