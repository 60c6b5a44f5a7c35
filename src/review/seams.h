// The review's call up the module order: a braille display (app) follows
// the review line and its caret, and the review sits below the code that
// drives the display. Set by that code; empty when nothing follows.
#pragma once
#include <functional>

// Called when the window has been filled for opening, after each move of the
// review caret, and when the window has closed.
// Set by: app
extern std::function<void()> reviewchanged;
