// The speech module's shared state: the key-name table, the engines and
// what is known of them, the flags that tell what is speaking, and what the
// voice dialog keeps between its showings.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "voices/systemvoice.h"
#include "voices/voiceengine.h"

// One slot of the key-name table: a character and what is spoken for it.
struct echokeytype {
  unsigned char code = 0;
  std::string name;
};

struct speechstatetype {
  // Filled from slot 0 upwards from the key-name file of the interface
  // language; unfilled slots hold code 0 and "". speakkey reads it.
  std::array<echokeytype, 256> keynames;

  bool voiceready = false;     // the engine of the current kind can speak
  bool sapi4speaking = false;  // the voice engine is playing audio
  bool sapi5speaking = false;  // a system-voice utterance is under way

  // What start-up creates; tests put doubles here before sapi4startup and
  // before the voice dialog is created.
  std::function<std::unique_ptr<voiceenumerator>()> makevoiceenumerator = createespeakvoices;
  std::function<std::unique_ptr<systemvoice>()> makesystemvoice = createspeechdispatchervoice;

  std::unique_ptr<voiceenumerator> modeenumerator;  // absent without voices
  std::optional<voicemode> selectedmode;            // recorded by recordvoice
  std::unique_ptr<voiceengine> ttsengine;           // created by createvoiceengine
  voiceattributes* ttsattributes = nullptr;         // the engine's
  std::unique_ptr<systemvoice> voice5;
  // The language the system voice is told (setsystemvoicelanguage); "" the
  // speech service's own.
  std::string voicelanguage;

  // Releases the engines (the voice engine's notifications first) and puts
  // everything back to how the application starts.
  void reset();
};
extern speechstatetype speechstate;
