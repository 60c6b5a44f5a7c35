// The system voice: the desktop's speech service with its own voice and
// settings. Speaking is queued and returns at once. The voice reports on the
// UI thread when it starts speaking and when everything queued on it has
// ended (spoken, dropped by a purge, or failed), so that a wait for the end
// of speech ends only after its own text.
#pragma once
#include <functional>
#include <memory>
#include <string>

// How speak treats its text.
struct speakoptions {
  // Everything queued or speaking is dropped first; an empty text then says
  // nothing more.
  bool purge = false;
  // The text is SSML mark-up (a key's name), without its <speak> element.
  bool ssml = false;
};

class systemvoice {
 public:
  virtual ~systemvoice() = default;
  // Connects in the background and returns at once; a failure here is kept
  // quiet and the connection is tried again when there is something to say.
  // A connection made before is given up first (what it was saying ends),
  // so the service now named by the environment is the one spoken to.
  virtual void connect() = 0;
  // Queues Windows-1250 text behind what is being spoken and returns at
  // once. An empty text (without purge) is an utterance that starts and ends
  // at once.
  virtual void speak(const std::string& text, speakoptions options = {}) = 0;
  // The language of the texts queued from now on, as an ISO 639-1 code
  // ("cs", "en", "sk"); the service picks its voice for it. "" leaves the
  // service's own choice.
  virtual void setlanguage(const std::string& code) { (void)code; }

  // Called on the UI thread: startstream when the first queued text begins
  // (or ends unheard) while none was speaking, endstream when the last one
  // queued has ended.
  std::function<void()> startstream;
  std::function<void()> endstream;
};

// The system voice on speech-dispatcher. A service that is missing, dies or
// stops answering for 2 s fails the call: every utterance ends and the
// failure is shown once, until a later call succeeds. An utterance whose end
// never comes ends after a bound from its length.
std::unique_ptr<systemvoice> createspeechdispatchervoice();

// Whether the client library may start the service when there is something
// to say (never at start-up's connection; tests run their own service).
// Outside any state struct on purpose: a process-wide choice made once,
// before the first voice connects, that no fresh start may turn back on.
extern bool systemvoiceautospawn;

// What the speech service itself reports of each message, for the tests and
// the benchmark (the voice's own start and end also come for messages that
// never reached the service). Called on the client library's thread; must
// return quickly. None is installed in the application.
enum class speechserviceevent { begun, ended, cancelled };
using speechservicetracehook = void (*)(speechserviceevent event);
void setspeechservicetrace(speechservicetracehook hook);
