// The voice engine over espeak-ng. espeak-ng is not thread-safe, so one
// synthesis thread makes every espeak call, in synchronous mode: its callback
// hands the samples to the sound device and stops synthesis by returning 1.
#include "voices/voiceengine.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "formats/cp1250.h"
#include "voices/speechaudio.h"
#include "ui/ui.h"

namespace {

constexpr std::uint32_t speedmin = espeakRATE_MINIMUM, speedmax = espeakRATE_MAXIMUM;
constexpr std::uint16_t pitchmax = 99;
// Samples synthesised ahead of playback before synthesis pauses: enough to
// ride out a busy machine, little enough that a long text does not fill memory.
constexpr int aheadlimit_ms = 2000;

struct voiceparams {
  std::string voice;
  std::uint32_t speed = espeakRATE_NORMAL;
  std::uint16_t pitch = 50;
  std::uint32_t volume = 0xFFFFFFFFu;
  bool operator==(const voiceparams&) const = default;
};

// Where an engine's notifications go; touched only on the UI thread.
struct notifytarget {
  voicenotifysink* sink = nullptr;
};

void notify(const std::shared_ptr<notifytarget>& target, bool start) {
  if (!target) return;
  posttoui([target, start] {
    if (target->sink == nullptr) return;
    if (start)
      target->sink->audiostart();
    else
      target->sink->audiostop();
  });
}

struct job {
  std::string utf8;
  voiceparams params;
  std::uint64_t generation = 0;
};

class synththread {
 public:
  // The one thread, started on first use; nothing when espeak-ng cannot load
  // its data. Never destroyed: the process may end from inside a wait while
  // synthesis runs.
  static synththread* instance() {
    static synththread* one = [] {
      auto* t = new synththread;
      if (t->start()) return t;
      return static_cast<synththread*>(nullptr);  // the failed thread has ended; keep it leaked
    }();
    return one;
  }

  std::vector<voicemode> voices;

  void queue(std::string utf8, const voiceparams& params,
             const std::shared_ptr<notifytarget>& owner) {
    std::lock_guard lock(m);
    if (!runactive) {
      // "Audio started" is told here, when the text is queued, not when the
      // first sample plays. The wait for speech processes the window
      // messages once and then returns at once unless the start has been
      // told by then; synthesis and the sound device take some milliseconds
      // to the first sample, so a start told then would let nearly every
      // wait return at once, with its text still to be spoken, and the
      // program would run ahead of its speech. Posted now, the start is
      // among the messages that the wait's first round handles. The price:
      // from here to the first sample, speech counts as playing, so a key
      // pressed in that moment resets it (which only drops the text).
      // The benchmark measures the first sample itself (speechaudio's trace).
      runactive = true;
      runowner = owner;
      notify(owner, true);
    }
    jobs.push_back(job{std::move(utf8), params, generation.load()});
    cv.notify_all();
  }

  void reset() {
    std::lock_guard lock(m);
    jobs.clear();
    ++generation;
    resetpending = true;
    if (runactive) {
      runactive = false;
      notify(runowner, false);
      runowner.reset();
    }
    cv.notify_all();
  }

 private:
  bool start() {
    std::promise<bool> started;
    auto result = started.get_future();
    thread = std::thread([this, &started] { run(started); });
    bool ok = result.get();
    if (ok)
      thread.detach();
    else
      thread.join();
    return ok;
  }

  void run(std::promise<bool>& started) {
    samplerate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 10, nullptr,
                                   espeakINITIALIZE_DONT_EXIT);
    if (samplerate <= 0) {
      started.set_value(false);
      return;
    }
    espeak_SetSynthCallback(&synththread::callback);
    listvoices();
    started.set_value(!voices.empty());
    if (voices.empty()) return;
    loop();
  }

  void listvoices() {
    const espeak_VOICE** list = espeak_ListVoices(nullptr);
    std::vector<voicemode> czech, slovak, rest;
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
      const espeak_VOICE* v = list[i];
      if (v->name == nullptr || v->identifier == nullptr) continue;
      std::string language = v->languages != nullptr && v->languages[0] != 0 ? v->languages + 1 : "";
      voicemode mode{v->identifier, utf8tocp1250(v->name), language};
      if (language == "cs" && czech.empty())
        czech.push_back(mode);
      else if (language == "sk" && slovak.empty())
        slovak.push_back(mode);
      else
        rest.push_back(mode);
    }
    voices = czech;
    voices.insert(voices.end(), slovak.begin(), slovak.end());
    voices.insert(voices.end(), rest.begin(), rest.end());
  }

  void loop() {
    std::unique_lock lock(m);
    for (;;) {
      if (resetpending) {
        resetpending = false;
        lock.unlock();
        audio.reset();
        lock.lock();
        continue;
      }
      if (!jobs.empty()) {
        job j = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        synthesise(j);
        lock.lock();
        continue;
      }
      if (runactive) {
        lock.unlock();
        bool heard = audio.audible();
        bool drained = audio.drained();
        lock.lock();
        if (drained && jobs.empty() && !resetpending && runactive) {
          runactive = false;
          notify(runowner, false);
          runowner.reset();
          continue;
        }
        // Short polls until playback is heard (the benchmark's mark), then
        // a few milliseconds: the end is announced at most that late.
        cv.wait_for(lock, heard ? std::chrono::microseconds(2000) : std::chrono::microseconds(250));
        continue;
      }
      cv.wait(lock);
    }
  }

  void apply(const voiceparams& p) {
    if (p == current) return;
    if (p.voice != current.voice) espeak_SetVoiceByName(p.voice.c_str());
    espeak_SetParameter(espeakRATE, int(p.speed), 0);
    espeak_SetParameter(espeakPITCH, int(p.pitch), 0);
    espeak_SetParameter(espeakVOLUME, int(((p.volume & 0xFFFFu) * 100u + 0x7FFFu) / 0xFFFFu), 0);
    current = p;
  }

  void synthesise(const job& j) {
    if (j.generation != generation.load()) return;
    apply(j.params);
    synthgeneration = j.generation;
    espeak_Synth(j.utf8.c_str(), j.utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                 nullptr, nullptr);
  }

  static int callback(short* samples, int count, espeak_EVENT*) {
    synththread* self = instance_for_callback;
    if (self->generation.load() != self->synthgeneration) return 1;
    if (samples != nullptr && count > 0) {
      self->audio.write(samples, count, self->samplerate);
      // Hold synthesis back while far ahead of playback; a reset ends the hold.
      std::unique_lock lock(self->m);
      while (self->audio.aheadms(self->samplerate) > aheadlimit_ms &&
             self->generation.load() == self->synthgeneration) {
        self->cv.wait_for(lock, std::chrono::microseconds(self->audio.audible() ? 20000 : 250));
      }
    }
    return self->generation.load() != self->synthgeneration ? 1 : 0;
  }

  synththread() { instance_for_callback = this; }

  // The synthesis thread's own object: espeak-ng's callback has no user
  // pointer, and the one thread lives as long as the process.
  static inline synththread* instance_for_callback = nullptr;
  std::thread thread;
  std::mutex m;
  std::condition_variable cv;
  std::deque<job> jobs;
  bool resetpending = false;
  bool runactive = false;
  std::shared_ptr<notifytarget> runowner;
  std::atomic<std::uint64_t> generation{0};
  // Synthesis thread only:
  std::uint64_t synthgeneration = 0;
  int samplerate = 22050;
  voiceparams current;
  speechaudio audio;
};

class espeakengine final : public voiceengine, public voiceattributes {
 public:
  espeakengine(synththread& t, const voicemode& mode) : synth(t) {
    params.voice = mode.id;
  }
  ~espeakengine() override {
    target->sink = nullptr;
    synth.reset();
  }

  void textdata(const std::string& text) override {
    synth.queue(cp1250toutf8(text), params, target);
  }
  void audioreset() override { synth.reset(); }
  void inject(const std::string& tag) override {
    voicetag t;
    if (!parsevoicetag(tag, t)) return;  // engines ignore tags they do not know
    if (t.kind == 'S') speedset(t.value);
    if (t.kind == 'P') pitchset(std::uint16_t(std::min<std::uint32_t>(t.value, 0xFFFF)));
    if (t.kind == 'V') {
      std::uint32_t level = std::min<std::uint32_t>(t.value, 0xFFFF);
      volumeset(level | level << 16);
    }
  }
  voiceattributes* attributes() override { return this; }
  void registersink(voicenotifysink* sink) override { target->sink = sink; }
  void unregistersink() override { target->sink = nullptr; }

  attribresult speedget(std::uint32_t& speed) override {
    speed = params.speed;
    return attribresult::ok;
  }
  attribresult speedset(std::uint32_t speed) override {
    params.speed = std::clamp(speed, speedmin, speedmax);
    return attribresult::ok;
  }
  attribresult pitchget(std::uint16_t& pitch) override {
    pitch = params.pitch;
    return attribresult::ok;
  }
  attribresult pitchset(std::uint16_t pitch) override {
    params.pitch = std::min(pitch, pitchmax);
    return attribresult::ok;
  }
  attribresult volumeget(std::uint32_t& volume) override {
    volume = params.volume;
    return attribresult::ok;
  }
  attribresult volumeset(std::uint32_t volume) override {
    params.volume = volume;
    return attribresult::ok;
  }

 private:
  synththread& synth;
  voiceparams params;
  std::shared_ptr<notifytarget> target = std::make_shared<notifytarget>();
};

class espeakvoices final : public voiceenumerator {
 public:
  explicit espeakvoices(synththread& t) : synth(t) {}
  std::vector<voicemode> modes() override { return synth.voices; }
  std::unique_ptr<voiceengine> select(const voicemode& mode) override {
    auto known = std::find_if(synth.voices.begin(), synth.voices.end(),
                              [&](const voicemode& v) { return v.id == mode.id; });
    if (known == synth.voices.end()) throw std::runtime_error("Voice not installed: " + mode.id);
    return std::make_unique<espeakengine>(synth, *known);
  }

 private:
  synththread& synth;
};

}  // namespace

std::unique_ptr<voiceenumerator> createespeakvoices() {
  synththread* t = synththread::instance();
  if (t == nullptr) return nullptr;
  return std::make_unique<espeakvoices>(*t);
}

bool parsevoicetag(const std::string& tag, voicetag& out) {
  static const struct {
    const char* prefix;
    char kind;
  } kinds[] = {{"\\Spd=", 'S'}, {"\\Pit=", 'P'}, {"\\Vol=", 'V'}};
  for (const auto& k : kinds) {
    std::string_view p = k.prefix;
    if (tag.size() < p.size() + 2 || tag.compare(0, p.size(), p) != 0 || tag.back() != '\\')
      continue;
    const char* first = tag.data() + p.size();
    const char* last = tag.data() + tag.size() - 1;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return false;
    out = voicetag{k.kind, value};
    return true;
  }
  return false;
}
