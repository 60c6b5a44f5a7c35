// Everything the application says goes through these four operations, to the
// voice engine or, with sapi5 set, to the system voice. Texts are Windows-1250.
#pragma once
#include <array>
#include <string>

#include "voices/voiceengine.h"
#include "speech/speechstate.h"

// What a text is, as far as a screen reader beside the application goes:
// whether the reader says it too, and so whether the application leaves it
// to the reader.
enum class speechkind {
  // What only the application knows: printed lines and prompts, the
  // braille-chord echo, F2's position, word reading, "end of screen", "Voice
  // selected", the input line read by Alt+Up.
  own,
  // A dialog's title, a control entered with its name and value, the input
  // line's text when it is entered, the window coming back after a dialog.
  focus,
  listitem,         // the voice list's item under the caret
  slidervalue,      // a track bar's new value
  typedcharacter,   // a plain typed character, or one deleted
  caretcharacter,   // the character at the caret after a move (input line, review)
  reviewline,       // the review's line after a move
};

// Where a text goes.
enum class speechroute {
  ownvoice,      // the engine of the kind in use, as without a screen reader
  systemvoice,   // the system voice, queued with the screen reader's speech
  screenreader,  // nowhere: the screen reader says it
};

// The division beside a screen reader. With the mode ownvoiceforall, or
// while no screen reader runs, everything keeps the own voice; in the
// automatic mode while one runs, the application's own texts go to the
// system voice and the rest is left to the reader.
speechroute speechroutefor(speechkind what, int screenreadermode, bool screenreaderrunning);

// Each speaks what by the route speechroutefor gives for the setting and
// the screen reader now. Through the system voice, speakwait waits for the
// end of its own utterance: the speech service speaks the clients' messages
// one after another, so the wait never covers the reader's speech that comes
// after it, only what the service had queued before it.
void speakwait(const std::string& text, speechkind what = speechkind::own);
void speaknowait(const std::string& text, speechkind what = speechkind::own);
void speakkey(const std::string& text, speechkind what = speechkind::own);
// Stops the application's own speech, whichever voice it is in; never the
// screen reader's.
void stopspeech();
bool iscapital(unsigned char ch);

// The spoken name of a key: the name in the first keynames slot whose code
// is ch; a character without a slot is spoken as itself.
std::string keyname(unsigned char ch);
// The key-name table read from the interface language's key-name file
// (braille reads the file); slots the file does not fill stay as given.
void setkeynames(const std::array<echokeytype, 256>& table);

// The voice engine's notifications: audio output started and ended.
class TTTSNotifySink final : public voicenotifysink {
 public:
  void audiostart() override;
  void audiostop() override;
};
extern TTTSNotifySink notifysink;

// The system voice's events.
void voice5StartStream();
void voice5EndStream();
