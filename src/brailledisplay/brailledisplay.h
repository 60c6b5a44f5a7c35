// A refreshable braille display, driven by the user's BRLTTY through BrlAPI.
// The UI thread says what to show (one line with a cursor) and receives the
// display's keys; a worker thread of this layer owns the connection, so a
// missing, dying or restarting BRLTTY never holds the window.
#pragma once
#include <functional>
#include <string>

#include "brailledisplay/seams.h"

// One key of the display, as the application acts on it.
struct braillekey {
  enum kind {
    typed,      // dots typed on the display's braille keyboard
    space,
    enter,
    backspace,
    del,
    escape,
    left,
    right,
    up,
    down,
    home,
    end,
    route,      // a routing key above a character
    // The display's own reading keys, for a window of several lines.
    lineup,     // line up, or panning left past the line's start
    linedown,   // line down, or panning right past the line's end
    top,        // the first line
    bottom,     // the last line
    tocursor,   // back to the cursor's line
  };
  kind what = typed;
  int dots = 0;    // typed: bit 0 is dot 1 ... bit 7 is dot 8
  int column = 0;  // route: the column of the line shown under that key
  // lineup, linedown: from panning past the line's edge; the line reached
  // is read from the edge it joins (the line above from its last window).
  bool panned = false;
};

// On: connect to BRLTTY at its default address (or BRLAPI_HOST) and keep
// trying every second while it is missing or after it went away. Off: let
// the display go and stop trying. Returns at once.
void brailledisplayenable(bool on);

// Whether the application's window has the focus. The display is taken
// only while it has, ahead of other clients of BRLTTY on the same terminal
// (a screen reader), and given back to them when it has not; with windowid (an X11 window) BRLTTY's focus teller
// decides further which window of the session is shown.
void brailledisplayfocus(bool focused, unsigned long windowid);

// Shows a Windows-1250 line with the cursor before column cursor (0 is the
// first column; -1 shows no cursor). Only the latest line is written. A new
// line without a cursor is read from its first window, or with fromend from
// its last (a line reached by panning left past the start of the one below).
void brailledisplayshow(const std::string& line, int cursor, bool fromend = false);

// The cells of the display while the application holds it; 0 while it
// does not (no BRLTTY, no display, no focus, turned off).
int brailledisplaycells();

// Panning a line longer than the display: the window of cells columns
// starts at a multiple of cells, like the display's own panning keys move
// it. length counts the columns there are to show: the line's, and one more
// when the cursor stands just past its end. These decide; the worker acts.

// The window's start after the line or the cursor changed: a cursor that
// moved out of sight brings its window; otherwise the window stays where
// the user panned it, as long as it shows part of the line.
int brailleviewstart(int start, int length, int cells, int cursor, bool cursormoved);

// The window's start after a panning key: steps of -1/+1 windows, or to the
// line's first (-2) or last (+2) window. A step past either end stays.
int braillepan(int start, int length, int cells, int step);
