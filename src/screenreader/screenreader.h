// Whether a screen reader runs beside the application, known live from the
// accessibility bus (AT-SPI): a screen reader asks the registry for the
// events it reads, and the registry announces each listener that comes or
// goes. org.a11y.Status's IsEnabled is not used (Orca 43 leaves it true
// after it has quit), and ScreenReaderEnabled alone is not enough (Orca 43
// leaves it false while it runs when started by hand).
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

// Who registered a listener, as the watch finds out from the bus.
enum class listenerkind {
  ours,          // a connection of this process (Qt's bridge, this watch)
  screenreader,  // a process that is a screen reader by its name
  other,         // anything else: an inspection tool, an on-screen keyboard, a text helper
};

// Whether a process name (/proc/<pid>/comm) is one of a screen reader that
// reads the desktop over AT-SPI. Orca names its process "orca" itself,
// however it was started.
bool screenreadername(const std::string& processname);

// The rule: a screen reader runs while a screen reader has a listener
// registered for the text-changed events (readerlistens). A screen reader
// speaks text as it changes, and Orca registers about 34 events, this one
// among them; the application's own bridge registers none. A process is a
// screen reader by its name, or, while the desktop says a screen reader is
// enabled (org.a11y.Status's ScreenReaderEnabled, which a desktop sets when
// its user turns the screen reader on), any process but this one. Anything
// else that listens to text changes (an inspection tool, an on-screen
// keyboard, a predictive-text helper) is not a reader: taking it for one
// would leave the application silent.
bool screenreaderamong(const std::vector<eventlistener>& listeners, bool readerenabled,
                       const std::function<listenerkind(const std::string& bus)>& kind);

// Starts watching in the background and returns at once: the session bus's
// accessibility bus address, the registry's listeners, then its listener
// signals, all on a thread of the layer with every call bounded by a short
// timeout; running follows, posted to the UI thread. Without a session bus
// or an accessibility bus, running stays false.
void startscreenreaderwatch();
// Stops watching and leaves running false; waits a bounded moment for the
// watching thread and otherwise leaves it behind (it never holds the exit).
void stopscreenreaderwatch();
