// Creating the speech engines, listing and selecting voices, switching kinds.
// These decide; the voice dialog shows what they decide.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "voices/systemvoice.h"
#include "voices/voiceengine.h"
#include "speech/speechstate.h"

// Start-up: creates the voice engine's enumerator; failures are absorbed.
void sapi4startup();
// Whether the voice enumerator could be created.
bool voiceenumeratorexists();

// The installed voices' names in the enumerator's order; none without it.
std::vector<std::string> voicenames();
// The voice a filled list preselects: the first named exactly "Jakub", else
// the first; -1 for no voices.
int preselectedvoice(const std::vector<std::string>& names);
// The index in voicenames() of the first voice of a language (an ISO 639-1
// code such as "en": "en" itself before "en-gb" or "en-us"); -1 for none.
int languagevoice(const std::string& code);
// The system voice speaks the texts from now on in that language (an ISO
// 639-1 code; "" leaves the speech service's own choice), also once it is
// connected later.
void setsystemvoicelanguage(const std::string& code);
// Records the voice at index of voicenames() as selectedmode; nothing for
// an index outside the list.
void recordvoice(int index);

enum class voiceattribute { speed, pitch, volume };

// One attribute as range discovery learns it, on the engine's scale.
struct attributerange {
  std::uint32_t current = 0, minimum = 0, maximum = 0;
};
// Learns an attribute's range the way engines report it: the current value,
// then what a set of 0 and a set of all ones clamp to; the current value is
// put back. Nothing when the engine does not implement the attribute.
std::optional<attributerange> proberange(voiceattributes& attributes, voiceattribute which);

// How a track bar shows an attribute: its range, its position and, where it
// changes, its tick spacing.
struct trackbarsetting {
  int minimum = 0, maximum = 0, position = 0;
  std::optional<int> tickinterval;
};
// Speed and pitch in the engine's units with a tick every tenth of the range;
// volume as the high byte of the left channel, ticks left as they are.
trackbarsetting trackbarfor(voiceattribute which, const attributerange& range);

// What a selection learned: the track bar of each attribute the engine
// implements.
struct voiceranges {
  std::optional<trackbarsetting> speed, pitch, volume;
};

// Creates the engine for the recorded voice in place of the last one, sets
// voiceready, learns the ranges and registers the notification sink. Nothing
// without a recorded voice.
std::optional<voiceranges> createvoiceengine();

// Start-up: the engine kind as the settings say, before any speech: sets
// sapi5 and voiceready, and nothing else.
void startenginekind(bool on);
// The engine-kind switch after its menu mark has become on: sets sapi5 and
// voiceready, writes the setting and plays the tone pair.
void switchenginekind(bool on);
// The system voice is connected when the voice dialog is created.
void connectsystemvoice();

// Drops what the voice engine has queued and stops its audio, so that what
// the voice dialog says next is heard at once; nothing without an engine.
void resetvoiceengine();
// A moved track bar: what the voice engine has queued is dropped and the
// control tag (\Spd=, \Pit=, \Vol=) given to it, so that it speaks on with
// the new value; nothing without an engine.
void retunevoiceengine(const std::string& tag);

