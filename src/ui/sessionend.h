// The ways the desktop ends the application from outside it: the signals
// of a session's end (SIGTERM, which systemd and the session send; SIGHUP,
// a terminal or session that hangs up; SIGINT, Ctrl+C in a terminal), the
// X11 session manager's request to save before the session ends (XSMP,
// which Qt speaks when SESSION_MANAGER names a manager), and the display's
// connection lost (the X server or the Wayland compositor gone).
#pragma once
#include <functional>

// Starts watching for them. Each calls `end` on the UI thread, from
// whatever wait the application is in (a game, a dialog, a SOUND, a click):
// it saves what must survive and ends the process without returning.
// displaylost says the display is gone: `end` then runs inside the exit
// that the window system's layer calls, and should touch nothing but its
// files. A signal that was ignored when the program started (nohup's
// SIGHUP, a background job's SIGINT) stays ignored.
void watchsessionend(std::function<void(bool displaylost)> end);

// The event loop has returned: the orderly end follows, and an exit from
// here on is the program's own, not a lost display.
void stopwatchingsessionend();
