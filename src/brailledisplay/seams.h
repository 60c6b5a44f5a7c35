// The platform layers' calls up the module order: a layer hands what arrives
// from outside (on the UI thread) to whatever acts on it above, which sets
// the hook; an empty hook drops it.
#pragma once
#include <functional>

struct braillekey;  // brailledisplay/brailledisplay.h

// The braille display's keys, set by the code that follows the windows on
// the display (app).
// Set by: app
extern std::function<void(const braillekey&)> braillekeyhandler;
