#include "speech/engines.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "base/settings.h"
#include "sound/sound.h"
#include "speech/speechfront.h"

std::function<std::unique_ptr<voiceenumerator>()> makevoiceenumerator = createespeakvoices;
std::function<std::unique_ptr<systemvoice>()> makesystemvoice = createspeechdispatchervoice;

std::unique_ptr<voiceenumerator> modeenumerator;
std::optional<voicemode> selectedmode;
std::unique_ptr<voiceengine> ttsengine;
voiceattributes* ttsattributes = nullptr;
std::unique_ptr<systemvoice> voice5;

std::uint32_t speedcurrent = 0, speedminimum = 0, speedmaximum = 0;
std::uint16_t pitchcurrent = 0, pitchminimum = 0, pitchmaximum = 0;
std::uint32_t volumecurrent = 0, volumeminimum = 0, volumemaximum = 0;

void sapi4startup() {
  if (ttsengine && voiceready) ttsengine->unregistersink();
  ttsattributes = nullptr;
  ttsengine.reset();
  selectedmode.reset();
  modeenumerator.reset();
  try {
    if (makevoiceenumerator) modeenumerator = makevoiceenumerator();
  } catch (const std::exception&) {
    modeenumerator.reset();
  }
}

bool voiceenumeratorexists() { return modeenumerator != nullptr; }

void connectsystemvoice() {
  if (!voice5 && makesystemvoice) voice5 = makesystemvoice();
  if (!voice5) return;
  voice5->startstream = voice5StartStream;
  voice5->endstream = voice5EndStream;
  voice5->connect();
}

std::vector<std::string> voicenames() {
  std::vector<std::string> names;
  if (!modeenumerator) return names;
  for (const voicemode& mode : modeenumerator->modes()) names.push_back(mode.name);
  return names;
}

int preselectedvoice(const std::vector<std::string>& names) {
  if (names.empty()) return -1;
  auto jakub = std::find(names.begin(), names.end(), "Jakub");
  return jakub == names.end() ? 0 : int(jakub - names.begin());
}

void recordvoice(int index) {
  if (!modeenumerator || index < 0) return;
  std::vector<voicemode> modes = modeenumerator->modes();
  if (std::size_t(index) < modes.size()) selectedmode = modes[std::size_t(index)];
}

namespace {

// The three attributes through one interface: pitch is a 16-bit value, the
// others 32-bit.
attribresult getattribute(voiceattributes& a, voiceattribute which, std::uint32_t& value) {
  switch (which) {
    case voiceattribute::speed:
      return a.speedget(value);
    case voiceattribute::pitch: {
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

std::uint32_t allbits(voiceattribute which) { return which == voiceattribute::pitch ? 0xFFFFu : 0xFFFFFFFFu; }

int slidervalue(std::uint64_t v) { return int(std::min<std::uint64_t>(v, INT_MAX)); }

}  // namespace

std::optional<attributerange> proberange(voiceattributes& a, voiceattribute which) {
  std::uint32_t value = 0;
  if (getattribute(a, which, value) == attribresult::notimplemented) return std::nullopt;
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

std::optional<voiceranges> createvoiceengine() {
  if (!selectedmode || !modeenumerator) return std::nullopt;
  if (ttsengine && voiceready) ttsengine->unregistersink();
  ttsattributes = nullptr;
  ttsengine.reset();
  // The released engine's audio has ended, and its end can no longer arrive.
  sapi4speaking = false;
  ttsengine = modeenumerator->select(*selectedmode);
  if (!ttsengine) throw std::runtime_error("The voice cannot be selected.");
  voiceready = true;
  ttsattributes = ttsengine->attributes();
  if (ttsattributes == nullptr) throw std::runtime_error("The voice has no attributes.");
  voiceranges ranges;
  if (auto r = proberange(*ttsattributes, voiceattribute::speed)) {
    speedcurrent = r->current;
    speedminimum = r->minimum;
    speedmaximum = r->maximum;
    ranges.speed = trackbarfor(voiceattribute::speed, *r);
  }
  if (auto r = proberange(*ttsattributes, voiceattribute::pitch)) {
    pitchcurrent = std::uint16_t(r->current);
    pitchminimum = std::uint16_t(r->minimum);
    pitchmaximum = std::uint16_t(r->maximum);
    ranges.pitch = trackbarfor(voiceattribute::pitch, *r);
  }
  if (auto r = proberange(*ttsattributes, voiceattribute::volume)) {
    volumecurrent = r->current;
    volumeminimum = r->minimum;
    volumemaximum = r->maximum;
    ranges.volume = trackbarfor(voiceattribute::volume, *r);
  }
  ttsengine->registersink(&notifysink);
  return ranges;
}

void switchenginekind(bool on) {
  sapi5 = on;
  voiceready = on;
  writeenginekind(on);
  playtones({on ? 400.0 : 600.0}, 50, 3);
  playtones({on ? 600.0 : 400.0}, 50, 3);
}
