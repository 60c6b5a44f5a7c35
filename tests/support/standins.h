// Recording stand-ins for the two engines: they log what the application
// asks of them and report the start and end of speech on the UI thread.
// Their settings below go back to these values at every fresh start.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "modulestate/modulestate.h"
#include "speech/engines.h"
#include "speech/speechstate.h"
#include "voices/systemvoice.h"
#include "ui/ui.h"
#include "voices/voiceengine.h"

namespace standins {

// "text:...", "reset", "inject:...", "select:..."; the system voice's
// "speak:..." with ":purge" and ":ssml" after the text for those options.
inline std::vector<std::string> said;

inline void later(std::function<void()> f) { posttoui(std::move(f)); }

struct attributes : voiceattributes {
  bool pitchmissing = false;
  std::uint32_t speed = 175;
  std::uint16_t pitch = 50;
  std::uint32_t volume = 0xFFFFFFFF;
  attribresult speedget(std::uint32_t& v) override { v = speed; return attribresult::ok; }
  attribresult speedset(std::uint32_t v) override { speed = std::clamp<std::uint32_t>(v, 80, 450); return attribresult::ok; }
  attribresult pitchget(std::uint16_t& v) override {
    v = pitch;
    return pitchmissing ? attribresult::notimplemented : attribresult::ok;
  }
  attribresult pitchset(std::uint16_t v) override {
    if (pitchmissing) return attribresult::notimplemented;
    pitch = std::min<std::uint16_t>(v, 99);
    return attribresult::ok;
  }
  attribresult volumeget(std::uint32_t& v) override { v = volume; return attribresult::ok; }
  attribresult volumeset(std::uint32_t v) override { volume = v; return attribresult::ok; }
};

// holds: speech goes on until reset (a long sentence).
inline bool holds = false;
// Told of each text the voice engine queues, after it is logged: a test's
// user acting while the text is being spoken.
inline std::function<void(const std::string&)> ontext;
inline bool pitchmissing = false;

struct engine : voiceengine {
  standins::attributes attrs;
  voicenotifysink* sink = nullptr;
  bool playing = false;
  engine() { attrs.pitchmissing = pitchmissing; }
  void textdata(const std::string& text) override {
    said.push_back("text:" + text);
    if (!playing) {
      playing = true;
      auto* s = sink;
      later([s] { if (s) s->audiostart(); });
    }
    if (!holds) stop();
    if (ontext) ontext(text);
  }
  void stop() {
    playing = false;
    auto* s = sink;
    later([s] { if (s) s->audiostop(); });
  }
  void audioreset() override {
    said.push_back("reset");
    if (playing) stop();
  }
  void inject(const std::string& tag) override { said.push_back("inject:" + tag); }
  voiceattributes* attributes() override { return &attrs; }
  void registersink(voicenotifysink* s) override { sink = s; }
  void unregistersink() override { sink = nullptr; }
};

inline const std::vector<std::string> defaultvoicenames = {"Anna", "Jakub", "Petr"};
inline std::vector<std::string> voicenames = defaultvoicenames;
// The languages of the voices by their place in voicenames; "" beyond it.
inline std::vector<std::string> voicelanguages;

struct enumerator : voiceenumerator {
  std::vector<voicemode> modes() override {
    std::vector<voicemode> out;
    for (std::size_t i = 0; i < voicenames.size(); ++i)
      out.push_back({"id-" + voicenames[i], voicenames[i], i < voicelanguages.size() ? voicelanguages[i] : ""});
    return out;
  }
  std::unique_ptr<voiceengine> select(const voicemode& mode) override {
    said.push_back("select:" + mode.name);
    return std::make_unique<engine>();
  }
};

struct voice : systemvoice {
  int pending = 0;
  void connect() override { said.push_back("connect"); }
  void setlanguage(const std::string& code) override { said.push_back("language:" + code); }
  void speak(const std::string& text, speakoptions options) override {
    said.push_back("speak:" + text + (options.purge ? ":purge" : "") + (options.ssml ? ":ssml" : ""));
    if (options.purge) {
      for (; pending > 0; --pending) later([this] { endstream(); });
      if (text.empty()) return;
    }
    later([this] { startstream(); });
    if (holds)
      ++pending;
    else
      later([this] { endstream(); });
  }
};

// Everything said since the last call.
inline std::vector<std::string> take() {
  std::vector<std::string> out;
  out.swap(said);
  return out;
}

// The stand-ins' settings as a test starts: nothing said, speech that ends
// at once, every attribute, three voices. Registered with the modules'
// resets, so the test main's fresh start runs it before every test.
inline void reset() {
  said.clear();
  holds = false;
  ontext = nullptr;
  pitchmissing = false;
  voicenames = defaultvoicenames;
  voicelanguages.clear();
}
inline const bool registered = registerreset(reset);

// The stand-ins in the engines' places: what start-up (sapi4startup) and
// the voice dialog's creation make from now on.
inline void useforengines() {
  speechstate.makevoiceenumerator = [] { return std::make_unique<enumerator>(); };
  speechstate.makesystemvoice = [] { return std::make_unique<voice>(); };
}

// The stand-in system voice made and connected at once, as the voice
// dialog's creation connects the system voice; its "connect" is recorded.
inline void connectvoice() {
  speechstate.makesystemvoice = [] { return std::make_unique<voice>(); };
  connectsystemvoice();
}

}  // namespace standins
