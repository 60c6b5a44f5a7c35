// Whether a screen reader runs beside the application, known live from the
// accessibility bus (AT-SPI): a screen reader asks the registry for the
// events it reads, and the registry announces each listener that comes or
// goes. org.a11y.Status's ScreenReaderEnabled and IsEnabled are not used:
// Orca 43 leaves the first false while it runs and the second true after it
// has quit.
#pragma once
#include <functional>
#include <string>
#include <vector>

// The layer's state, read and written on the UI thread only.
struct screenreaderstatetype {
  // A screen reader runs now. False without an accessibility bus, before
  // the first answer of the registry, and whenever the bus is lost.
  bool running = false;
  // The registry has answered since the watch started (running is then
  // what it said, not only the starting value).
  bool answered = false;
  // Called on the UI thread whenever running changes, and at the first
  // answer.
  std::function<void(bool running)> changed;
  void reset() { *this = screenreaderstatetype{}; }
};
extern screenreaderstatetype screenreaderstate;

// One event listener as the registry lists it: the bus name of the process
// that registered it and the event, in the registry's spelling
// ("Object:TextChanged:").
struct eventlistener {
  std::string bus;
  std::string event;
};

// Whether an event registered with the registry is one a screen reader
// needs: text being inserted or deleted, under any of its spellings and
// details, or a whole class or every event that includes it.
bool readerlistens(const std::string& event);

// The rule: a screen reader runs while a process other than this one has a
// listener registered for the text-changed events (readerlistens). A screen
// reader speaks text as it changes, and Orca registers about 34 events, this
// one among them; the application's own accessibility bridge registers none,
// and an on-screen keyboard or a magnifier that follows the focus alone is
// not a reader. ours says whether a bus name is a connection of this process.
bool screenreaderamong(const std::vector<eventlistener>& listeners,
                       const std::function<bool(const std::string& bus)>& ours);

// Starts watching in the background and returns at once: the session bus's
// accessibility bus address, the registry's listeners, then its listener
// signals, all on a thread of the layer with every call bounded by a short
// timeout; running follows, posted to the UI thread. Without a session bus
// or an accessibility bus, running stays false.
void startscreenreaderwatch();
// Stops watching and leaves running false; waits a bounded moment for the
// watching thread and otherwise leaves it behind (it never holds the exit).
void stopscreenreaderwatch();
