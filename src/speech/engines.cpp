/*
 * Finds the installed voices, creates the engine for a chosen one and turns the limits it reports
 * into slider settings, all on the shared speechstate. The order is sapi4startup for the
 * enumerator, recordvoice for the choice, then createvoiceengine, which replaces the engine and
 * probes its attributes. Voice indexes refer to the order of the enumerator's modes, so they hold
 * as long as that list does not change. The system voice is separate and is set up by
 * connectsystemvoice.
 */
#include "speech/engines.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "base/settings.h"
#include "sound/sound.h"
#include "speech/speechfront.h"

// The sink is unregistered while the engine still exists, and the attributes pointer is cleared
// before the engine it came from is released. If creating the enumerator throws a std::exception,
// the enumerator stays empty and the functions that list voices return nothing.
void sapi4startup() {
  if (speechstate.ttsengine && speechstate.voiceready) speechstate.ttsengine->unregistersink();
  speechstate.ttsattributes = nullptr;
  speechstate.ttsengine.reset();
  speechstate.selectedmode.reset();
  speechstate.modeenumerator.reset();
  try {
    if (speechstate.makevoiceenumerator) speechstate.modeenumerator = speechstate.makevoiceenumerator();
  } catch (const std::exception&) {
    speechstate.modeenumerator.reset();
  }
}

bool voiceenumeratorexists() { return speechstate.modeenumerator != nullptr; }

void resetvoiceengine() {
  if (speechstate.ttsengine) speechstate.ttsengine->audioreset();
}

void retunevoiceengine(const std::string& tag) {
  if (!speechstate.ttsengine) return;
  speechstate.ttsengine->audioreset();
  speechstate.ttsengine->inject(tag);
}

// An existing voice5 is reused, so a repeated call creates no second one but sets the callbacks
// and connects again. The stored language is applied here because it may have been chosen before
// voice5 existed.
void connectsystemvoice() {
  if (!speechstate.voice5 && speechstate.makesystemvoice) speechstate.voice5 = speechstate.makesystemvoice();
  if (!speechstate.voice5) return;
  speechstate.voice5->startstream = voice5StartStream;
  speechstate.voice5->endstream = voice5EndStream;
  if (!speechstate.voicelanguage.empty()) speechstate.voice5->setlanguage(speechstate.voicelanguage);
  speechstate.voice5->connect();
}

std::vector<std::string> voicenames() {
  std::vector<std::string> names;
  if (!speechstate.modeenumerator) return names;
  for (const voicemode& mode : speechstate.modeenumerator->modes()) names.push_back(mode.name);
  return names;
}

int preselectedvoice(const std::vector<std::string>& names) {
  if (names.empty()) return -1;
  auto jakub = std::find(names.begin(), names.end(), "Jakub");
  return jakub == names.end() ? 0 : int(jakub - names.begin());
}

// An exact match wins at once, while the first regional one is kept as a fallback: for "en", the
// list "en-gb", "en" gives 1 and "en-us", "en-gb" gives 0. The hyphen test keeps a longer code
// such as "eng" from matching, and the size test keeps the index within the string.
int languagevoice(const std::string& code) {
  if (!speechstate.modeenumerator || code.empty()) return -1;
  const std::vector<voicemode> modes = speechstate.modeenumerator->modes();
  int regional = -1;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const std::string& language = modes[i].language;
    if (language == code) return int(i);
    if (regional < 0 && language.size() > code.size() && language.compare(0, code.size(), code) == 0 &&
        language[code.size()] == '-')
      regional = int(i);
  }
  return regional;
}

void setsystemvoicelanguage(const std::string& code) {
  speechstate.voicelanguage = code;
  if (speechstate.voice5) speechstate.voice5->setlanguage(code);
}

void recordvoice(int index) {
  if (!speechstate.modeenumerator || index < 0) return;
  std::vector<voicemode> modes = speechstate.modeenumerator->modes();
  if (std::size_t(index) < modes.size()) speechstate.selectedmode = modes[std::size_t(index)];
}

namespace {

// The three attributes through one interface: pitch is a 16-bit value, the
// others 32-bit.
attribresult getattribute(voiceattributes& a, voiceattribute which, std::uint32_t& value) {
  switch (which) {
    case voiceattribute::speed:
      return a.speedget(value);
    case voiceattribute::pitch: {
      // The getter takes a 16-bit reference, so the result passes through a local and is widened;
      // value is overwritten even when the call fails.
      std::uint16_t pitch = 0;
      attribresult r = a.pitchget(pitch);
      value = pitch;
      return r;
    }
    case voiceattribute::volume:
      return a.volumeget(value);
  }
  return attribresult::notimplemented;
}

attribresult setattribute(voiceattributes& a, voiceattribute which, std::uint32_t value) {
  switch (which) {
    case voiceattribute::speed:
      return a.speedset(value);
    case voiceattribute::pitch:
      return a.pitchset(std::uint16_t(value));
    case voiceattribute::volume:
      return a.volumeset(value);
  }
  return attribresult::notimplemented;
}

// The largest value the attribute's setter can take, so that the engine clamps it to its own
// maximum.
std::uint32_t allbits(voiceattribute which) { return which == voiceattribute::pitch ? 0xFFFFu : 0xFFFFFFFFu; }

// Slider values are int, so 4294967295 becomes 2147483647 instead of turning negative.
int slidervalue(std::uint64_t v) { return int(std::min<std::uint64_t>(v, INT_MAX)); }

}  // namespace

std::optional<attributerange> proberange(voiceattributes& a, voiceattribute which) {
  std::uint32_t value = 0;
  if (getattribute(a, which, value) == attribresult::notimplemented) return std::nullopt;
  // Writing back the value just read tests the setter without changing the setting.
  if (setattribute(a, which, value) == attribresult::notimplemented) return std::nullopt;
  // Only "not implemented" counts here; other failures leave the values read so far.
  attributerange range;
  range.current = value;
  setattribute(a, which, 0);
  getattribute(a, which, range.minimum);
  setattribute(a, which, allbits(which));
  getattribute(a, which, range.maximum);
  setattribute(a, which, range.current);
  return range;
}

// Volume keeps bits 8 to 15, so 0x8000 becomes 128 and 0xFFFF becomes 255, and its tick interval
// stays unset. For speed and pitch a range of 50 to 400 gives a tick every 35.
trackbarsetting trackbarfor(voiceattribute which, const attributerange& r) {
  trackbarsetting t;
  if (which == voiceattribute::volume) {
    t.minimum = int((r.minimum >> 8) & 0xFF);
    t.maximum = int((r.maximum >> 8) & 0xFF);
    t.position = int((r.current >> 8) & 0xFF);
    return t;
  }
  t.minimum = slidervalue(r.minimum);
  t.maximum = slidervalue(r.maximum);
  t.position = slidervalue(r.current);
  t.tickinterval = slidervalue((r.maximum - r.minimum) / 10);
  return t;
}

// The old engine is released before the new one is selected, so when this throws, the previous
// voice is already gone. An attribute the engine does not implement leaves its entry in the result
// empty.
std::optional<voiceranges> createvoiceengine() {
  if (!speechstate.selectedmode || !speechstate.modeenumerator) return std::nullopt;
  if (speechstate.ttsengine && speechstate.voiceready) speechstate.ttsengine->unregistersink();
  speechstate.ttsattributes = nullptr;
  speechstate.ttsengine.reset();
  // The released engine's audio has ended, and its end can no longer arrive.
  speechstate.sapi4speaking = false;
  speechstate.ttsengine = speechstate.modeenumerator->select(*speechstate.selectedmode);
  if (!speechstate.ttsengine) throw std::runtime_error("The voice cannot be selected.");
  speechstate.voiceready = true;
  speechstate.ttsattributes = speechstate.ttsengine->attributes();
  if (speechstate.ttsattributes == nullptr) throw std::runtime_error("The voice has no attributes.");
  voiceranges ranges;
  if (auto r = proberange(*speechstate.ttsattributes, voiceattribute::speed)) {
    ranges.speed = trackbarfor(voiceattribute::speed, *r);
  }
  if (auto r = proberange(*speechstate.ttsattributes, voiceattribute::pitch)) {
    ranges.pitch = trackbarfor(voiceattribute::pitch, *r);
  }
  if (auto r = proberange(*speechstate.ttsattributes, voiceattribute::volume)) {
    ranges.volume = trackbarfor(voiceattribute::volume, *r);
  }
  // Registered after probing, so the speaking flag follows the engine only once its ranges are
  // known.
  speechstate.ttsengine->registersink(&notifysink);
  return ranges;
}

// Turning the system voice off clears voiceready; createvoiceengine sets it again when it has an
// engine.
void startenginekind(bool on) {
  setsapi5(on);
  speechstate.voiceready = on;
}

void switchenginekind(bool on) {
  startenginekind(on);
  writeenginekind(on);
  // The pair rises from 400 to 600 when switching on and falls when switching off.
  playtones({on ? 400.0 : 600.0}, 50, 3);
  playtones({on ? 600.0 : 400.0}, 50, 3);
}
