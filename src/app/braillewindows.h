// The braille display following the windows: it shows the line of the
// window in front (the screen line holding the cursor, the input dialog's
// line, the review line, a message box's text) and hands the display's keys
// to that window.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "brailledisplay/brailledisplay.h"

class QObject;

struct braillewindowsstatetype {
  bool started = false;
  // The connections to the windows' signals end with this object.
  std::unique_ptr<QObject> watcher;
  // In the main window the display reads the screen line that holds the
  // cursor (-1), or the line the user moved to with the display's keys
  // (0..23) until the screen changes.
  int readingrow = -1;
  bool readfromend = false;  // the line was reached panning left: its end first
  // The screen and the cursor when the user moved off the cursor's line.
  std::vector<std::string> readscreen;
  int readcursor = 0;  // row * 256 + column
  void reset();
};
extern braillewindowsstatetype braillewindowsstate;

// Once the windows exist: reads [braille] display and, when it is on, looks
// for the display and has it follow the windows. Off, nothing is shown and
// BRLTTY is not asked for anything.
void startbrailledisplay();
// Lets the display go and forgets the windows (before they are destroyed).
void stopbrailledisplay();

// Shows the line of the window in front; nothing before the start.
void showbraillewindow();
// The line (Windows-1250) and the cursor's column (-1 for none) of the
// window in front.
void braillewindowline(std::string& line, int& cursor);
// A key of the display, given to the window in front.
void brailledisplaykey(const braillekey& key);
