// The voice engine: named voices, one selected at a time, with queued
// asynchronous speech, an immediate reset, control tags, speed, pitch and
// volume, and notifications of the start and end of audio on the UI thread.
// The application reaches it only through these interfaces, so tests can put
// a double in its place.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What an attribute call reports, as engines do.
enum class attribresult { ok, notimplemented, failed };

// Speed in words a minute, pitch, and volume as a 16-bit level per channel
// (left in the low half, right in the high half). A set clamps to the voice's
// range; a get reports the value in force.
class voiceattributes {
 public:
  virtual ~voiceattributes() = default;
  virtual attribresult speedget(std::uint32_t& speed) = 0;
  virtual attribresult speedset(std::uint32_t speed) = 0;
  virtual attribresult pitchget(std::uint16_t& pitch) = 0;
  virtual attribresult pitchset(std::uint16_t pitch) = 0;
  virtual attribresult volumeget(std::uint32_t& volume) = 0;
  virtual attribresult volumeset(std::uint32_t volume) = 0;
};

// Told, on the UI thread, when audio output begins and when it has ended.
// The espeak-ng engine tells the beginning already when text is queued on a
// silent engine, ahead of the first sample (why: beside the code).
class voicenotifysink {
 public:
  virtual ~voicenotifysink() = default;
  virtual void audiostart() = 0;
  virtual void audiostop() = 0;
};

// One selected voice. Calls come from the UI thread; failures throw
// std::runtime_error.
class voiceengine {
 public:
  virtual ~voiceengine() = default;
  // Queues Windows-1250 text behind what is being spoken and returns at once.
  virtual void textdata(const std::string& text) = 0;
  // Stops the audio at once and drops the queued text; a sink that was told
  // of the start is told of the end.
  virtual void audioreset() = 0;
  // A control tag such as \Spd=120\, in force for text queued after it.
  virtual void inject(const std::string& tag) = 0;
  virtual voiceattributes* attributes() = 0;
  virtual void registersink(voicenotifysink* sink) = 0;
  virtual void unregistersink() = 0;
};

struct voicemode {
  std::string id;    // the engine's own key for the voice
  std::string name;  // Windows-1250, shown in the voice list
  // The language the voice speaks first, as the engine names it ("cs",
  // "en-gb"); "" when it does not say.
  std::string language;
};

class voiceenumerator {
 public:
  virtual ~voiceenumerator() = default;
  // The installed voices, always in the same order.
  virtual std::vector<voicemode> modes() = 0;
  virtual std::unique_ptr<voiceengine> select(const voicemode& mode) = 0;
};

// The voice engine on espeak-ng; nothing when its data cannot be loaded.
// Voices: Czech first, Slovak second, then the rest in espeak-ng's order.
std::unique_ptr<voiceenumerator> createespeakvoices();

// Parses \Spd=n\, \Pit=n\ or \Vol=n\; false for anything else.
struct voicetag {
  char kind = 0;  // 'S' speed, 'P' pitch, 'V' volume
  std::uint32_t value = 0;
};
bool parsevoicetag(const std::string& tag, voicetag& out);
