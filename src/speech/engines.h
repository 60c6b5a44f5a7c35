// Creating the speech engines, listing and selecting voices, switching kinds.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/systemvoice.h"
#include "platform/voiceengine.h"

// Start-up: creates the voice engine's enumerator; failures are absorbed.
void sapi4startup();
// Whether the voice enumerator could be created.
bool voiceenumeratorexists();
// Fills the voice dialog's list and records "Jakub" or else the first voice.
void fillvoicelist();
// Records the voice under the list's selection (the list's click handler).
void recordmode();
// Creates the engine for the recorded voice and learns its ranges.
void selectvoice();
// The engine-kind switch after its menu mark has become on: sets sapi5 and
// voiceready, writes the setting and plays the tone pair.
void switchenginekind(bool on);
// The system voice is connected when the voice dialog is created.
void connectsystemvoice();

// What start-up creates; tests put doubles here before sapi4startup and
// before the voice dialog is created.
extern std::function<std::unique_ptr<voiceenumerator>()> makevoiceenumerator;
extern std::function<std::unique_ptr<systemvoice>()> makesystemvoice;

extern std::unique_ptr<voiceenumerator> modeenumerator;  // absent without voices
extern std::optional<voicemode> selectedmode;            // recorded by recordmode
extern std::unique_ptr<voiceengine> ttsengine;           // created by selectvoice
extern voiceattributes* ttsattributes;                   // the engine's
extern std::unique_ptr<systemvoice> voice5;

// Learned at each selection.
extern std::uint32_t speedcurrent, speedminimum, speedmaximum;
extern std::uint16_t pitchcurrent, pitchminimum, pitchmaximum;
extern std::uint32_t volumecurrent, volumeminimum, volumemaximum;
