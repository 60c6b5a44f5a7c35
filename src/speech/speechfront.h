// Everything the application says goes through these four operations, to the
// voice engine or, with sapi5 set, to the system voice. Texts are Windows-1250.
#pragma once
#include <array>
#include <string>

#include "platform/voiceengine.h"

// One slot of the key-name table: a character and what is spoken for it.
struct echokeytype {
  unsigned char code = 0;
  std::string name;
};

// Filled from slot 0 upwards from the key-name file of the interface
// language; unfilled slots hold code 0 and "". speakkey reads it.
extern std::array<echokeytype, 256> keynames;

extern bool voiceready;      // the engine of the current kind can speak
extern bool sapi4speaking;   // the voice engine is playing audio
extern bool sapi5speaking;   // a system-voice utterance is under way

void speakwait(const std::string& text);
void speaknowait(const std::string& text);
void speakkey(const std::string& text);
void stopspeech();
bool iscapital(unsigned char ch);

// The spoken name of a key: the name in the first keynames slot whose code
// is ch; a character without a slot is spoken as itself.
std::string keyname(unsigned char ch);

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
