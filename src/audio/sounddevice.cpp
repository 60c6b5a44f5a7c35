// The sound device layer over OpenAL Soft: each wave of the bank is a buffer
// with a source of its own, so waves play independently and chords start in
// one call.
#include "audio/sounddevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <utility>

#include "audio/soundoutput.h"
#include "formats/wavefile.h"

namespace {

constexpr std::uintmax_t maxbankbytes = 256u << 20;

// The open device and what it holds. The UI thread opens, loads and closes;
// the capture is shared with the output's thread and the context with the
// synthesis thread, each as its member says.
struct devicestate {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  LPALCRENDERSAMPLESSOFT rendersamples = nullptr;

  std::mutex capturelock;
  std::vector<float> capture;  // under capturelock

  std::vector<std::unique_ptr<wave>> waves;
  std::map<std::string, wave*, std::less<>> wavesbyname;

  std::string configpath;  // our OpenAL configuration until the library has read it
  std::atomic<unsigned long> opened{0};  // devices opened so far
  // The default device's context, for the calls other threads make.
  std::atomic<ALCcontext*> timelinecontext{nullptr};

  // No device, as close() leaves it once the library's objects are gone;
  // the count of openings, our pending configuration and what was captured
  // (a test takes it after closing) stay.
  void reset() {
    device = nullptr;
    context = nullptr;
    loopback = false;
    rendersamples = nullptr;
    timelinecontext.store(nullptr);
    waves.clear();
    wavesbyname.clear();
  }
};
devicestate opendevice;

// A setting is the user's when an OpenAL configuration file of theirs (or
// the system's) sets it in its general section.
bool usersets(const std::string& key) {
  std::vector<std::string> files{"/etc/openal/alsoft.conf"};
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string list = dirs && *dirs ? dirs : "/etc/xdg";
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t colon = std::min(list.find(':', at), list.size());
    if (colon > at) files.push_back(list.substr(at, colon - at) + "/alsoft.conf");
    at = colon + 1;
  }
  if (const char* home = std::getenv("HOME")) files.push_back(std::string(home) + "/.alsoftrc");
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    files.push_back(std::string(config) + "/alsoft.conf");
  else if (const char* home = std::getenv("HOME"))
    files.push_back(std::string(home) + "/.config/alsoft.conf");
  for (const auto& file : files) {
    std::ifstream in(file);
    std::string line;
    bool general = true;
    while (std::getline(in, line)) {
      std::size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#') continue;
      if (line[first] == '[') {
        general = line.compare(first, 9, "[general]") == 0;
        continue;
      }
      std::size_t eq = line.find('=', first);
      if (!general || eq == std::string::npos) continue;
      std::string name = line.substr(first, eq - first);
      name.erase(name.find_last_not_of(" \t") + 1);
      std::string value = line.substr(eq + 1);
      if (name == key && value.find_first_not_of(" \t\r") != std::string::npos) return true;
    }
  }
  return false;
}

// OpenAL Soft 1.19 takes the output's period only from its configuration,
// read once at the first call into the library. Its default (1024 frames,
// 21 ms) would need a deep queue in front of it; a 64-frame one underruns a
// sound server. Its mixer asks for real-time priority, as ours does, so
// that a busy machine does not let the server run dry (granted only where
// the user may have it). ALSOFT_CONF names a file read after the system's
// and the user's, so ours sets only what their files leave unset; a user who
// names a configuration of their own in ALSOFT_CONF keeps it whole.
void configureonce() {
  // Once for the process: OpenAL reads its configuration when it is loaded.
  static bool done = false;
  if (done) return;
  done = true;
  if (std::getenv("ALSOFT_CONF")) return;
  std::string text = "[general]\n";
  if (!usersets("period_size")) text += "period_size = 256\n";
  if (!usersets("periods")) text += "periods = 3\n";
  if (!usersets("rt-prio")) text += "rt-prio = 1\n";
  std::string path = (std::filesystem::temp_directory_path() / "zelkra-alsoft-XXXXXX").string();
  int fd = ::mkstemp(path.data());
  if (fd < 0) return;
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    return;
  }
  ::setenv("ALSOFT_CONF", path.c_str(), 1);
  opendevice.configpath = path;
}

// The library has read its configuration once a device was asked for.
void forgetconfig() {
  if (opendevice.configpath.empty()) return;
  ::unlink(opendevice.configpath.c_str());
  ::unsetenv("ALSOFT_CONF");
  opendevice.configpath.clear();
}

bool ontimeline() { return opendevice.context && !opendevice.loopback; }

void requiredevice() {
  if (!opendevice.context) throw std::runtime_error("The sound device is not open");
}

}  // namespace

// Fills a wave's private fields for the bank.
struct wavebankstate {
  static std::unique_ptr<wave> make(const wavedata& data) {
    auto w = std::make_unique<wave>();
    w->name_ = data.name;
    w->samplerate_hz_ = static_cast<int>(data.rate_hz);
    w->frames_ = static_cast<int>(data.samples.size());
    w->rate_hz_ = data.rate_hz;
    alGetError();
    alGenBuffers(1, &w->buffer_);
    alBufferData(w->buffer_, AL_FORMAT_MONO16, data.samples.data(),
                 static_cast<ALsizei>(data.samples.size() * sizeof(std::int16_t)),
                 static_cast<ALsizei>(data.rate_hz));
    alGenSources(1, &w->source_);
    alSourcei(w->source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(w->source_, AL_POSITION, 0, 0, 0);
    alSourcef(w->source_, AL_ROLLOFF_FACTOR, 0);
    alSourcei(w->source_, AL_BUFFER, static_cast<ALint>(w->buffer_));
    if (ALenum err = alGetError(); err != AL_NO_ERROR) {
      free(*w);
      throw std::runtime_error("The sound device refused the wave '" + data.name + "' (OpenAL error " +
                               std::to_string(err) + ")");
    }
    return w;
  }
  static void free(wave& w) {
    if (w.source_) {
      alSourceStop(w.source_);
      alDeleteSources(1, &w.source_);
    }
    if (w.buffer_) alDeleteBuffers(1, &w.buffer_);
    w.source_ = w.buffer_ = 0;
  }
  static unsigned int source(const wave* w) { return w->source_; }
  static soundoutput::voiceplan plan(const wave* w) {
    return {w->source_, static_cast<float>(w->rate_hz_ / w->samplerate_hz_), w->gain_, w->looped_};
  }
  // The loopback device plays at once what it is told.
  static void apply(const wave* w) {
    const auto p = plan(w);
    alSourcef(p.source, AL_PITCH, p.pitch);
    alSourcef(p.source, AL_GAIN, p.gain);
    alSourcei(p.source, AL_LOOPING, p.looped ? AL_TRUE : AL_FALSE);
  }
};

namespace sounddevice {

void open() {
  configureonce();
  close();
  try {
    soundoutput::start(opendevice.device, opendevice.context);
  } catch (...) {
    forgetconfig();
    throw;
  }
  forgetconfig();
  opendevice.loopback = false;
  ++opendevice.opened;
  opendevice.timelinecontext.store(opendevice.context);
}

void openloopback(int rate_hz) {
  configureonce();
  close();
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
    throw std::runtime_error("OpenAL has no loopback device");
  auto openloop =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  opendevice.rendersamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* d = openloop ? openloop(nullptr) : nullptr;
  forgetconfig();
  if (!d || !opendevice.rendersamples) throw std::runtime_error("The loopback sound device could not be opened");
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY, rate_hz, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,
                          0};
  ALCcontext* c = alcCreateContext(d, attrs);
  if (!c || !alcMakeContextCurrent(c)) {
    if (c) alcDestroyContext(c);
    alcCloseDevice(d);
    throw std::runtime_error("The loopback sound device refused mono float samples at " +
                             std::to_string(rate_hz) + " Hz");
  }
  opendevice.device = d;
  opendevice.context = c;
  opendevice.loopback = true;
  ++opendevice.opened;
  std::lock_guard lock(opendevice.capturelock);
  opendevice.capture.clear();
}

bool isopen() { return opendevice.context != nullptr; }
unsigned long openings() { return opendevice.opened.load(); }
bool isloopback() { return opendevice.context && opendevice.loopback; }

void close() {
  wavebank::clear();
  opendevice.timelinecontext.store(nullptr);
  soundoutput::stop();
  if (opendevice.context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(opendevice.context);
  }
  if (opendevice.device) alcCloseDevice(opendevice.device);
  opendevice.reset();
}

std::vector<float> render(int frames) {
  if (!opendevice.loopback || !opendevice.device) throw std::runtime_error("Only the loopback sound device renders on request");
  std::vector<float> out(static_cast<std::size_t>(std::max(frames, 0)));
  if (frames > 0) opendevice.rendersamples(opendevice.device, out.data(), frames);
  std::lock_guard lock(opendevice.capturelock);
  opendevice.capture.insert(opendevice.capture.end(), out.begin(), out.end());
  return out;
}

std::vector<float> takecapture(std::vector<tapmark>& marks) {
  marks.clear();
  if (ontimeline()) return soundoutput::take(&marks);
  return takecapture();
}

std::vector<float> takecapture() {
  if (ontimeline()) return soundoutput::take();
  std::lock_guard lock(opendevice.capturelock);
  return std::exchange(opendevice.capture, {});
}

void hold() {
  if (ontimeline()) soundoutput::hold();
}

void release() {
  if (ontimeline()) soundoutput::release();
}

bool sleeping() { return ontimeline() && soundoutput::sleeping(); }

bool timeline() { return ontimeline(); }

bool connected() { return ontimeline() ? soundoutput::connected() : opendevice.context != nullptr; }

// These come from the synthesis thread: the context is checked through the
// atomic copy, not the UI thread's variables.
bool ontimelinehere() {
  ALCcontext* c = opendevice.timelinecontext.load();
  return c && alcGetCurrentContext() == c;
}

void playsource(unsigned int source) {
  if (ontimelinehere())
    soundoutput::playsource(source);
  else
    alSourcePlay(source);
}

void stopsource(unsigned int source) {
  if (ontimelinehere())
    soundoutput::stopsource(source);
  else
    alSourceStop(source);
}

double startdelay_ms() { return ontimelinehere() ? soundoutput::startdelay_ms() : 0; }

void tap(bool on) {
  if (ontimeline()) soundoutput::tap(on);
}

int rate_hz() {
  if (ontimeline()) return soundoutput::rate_hz();
  ALCint rate = 0;
  if (opendevice.device) alcGetIntegerv(opendevice.device, ALC_FREQUENCY, 1, &rate);
  return rate;
}

long underruns() { return ontimeline() ? soundoutput::underruns() : 0; }
long latesounds() { return ontimeline() ? soundoutput::latechords() : 0; }
double outputlatency_ms() { return ontimeline() ? soundoutput::outputlatency_ms() : -1; }
double queue_ms() { return ontimeline() ? soundoutput::queue_ms() : -1; }
double lead_ms() { return ontimeline() ? soundoutput::lead_ms() : -1; }

}  // namespace sounddevice

void wave::setlooped(bool looped) { looped_ = looped; }

void wave::setrate(double rate_hz) {
  // Non-positive or NaN rates would be refused by OpenAL; play them at the lowest rate instead.
  rate_hz_ = (rate_hz >= 1.0) ? rate_hz : 1.0;
}

void wave::setvolume(int volume_cdb) {
  int v = std::clamp(volume_cdb, -10000, 0);
  gain_ = static_cast<float>(std::pow(10.0, v / 2000.0));
}

void wave::start() {
  if (ontimeline()) {
    std::chrono::steady_clock::time_point until;
    soundoutput::planchord({wavebankstate::plan(this)}, -1, until);
    return;
  }
  wavebankstate::apply(this);
  alSourcePlay(source_);
}

void wave::stop() {
  if (ontimeline())
    soundoutput::stopsource(source_);
  else
    alSourceStop(source_);
}

bool wave::playing() const {
  if (!source_) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void wave::playonce(const waitfunction& waituntil) {
  using namespace std::chrono;
  auto waitfor = [&](steady_clock::duration d) {
    const auto until = steady_clock::now() + d;
    if (waituntil)
      waituntil(until);
    else
      std::this_thread::sleep_until(until);
  };
  const double length_ms = 1000.0 * frames_ / rate_hz_;
  const bool wasloop = looped_;
  looped_ = false;
  auto plan = wavebankstate::plan(this);
  looped_ = wasloop;
  if (ontimeline()) {
    // Played when the mixer gets to it; the wait ends when it has been
    // mixed to its end, or well after it should have, whatever happens to
    // the output meanwhile.
    const auto id = soundoutput::planonce(plan);
    const auto deadline = steady_clock::now() + microseconds(std::llround(length_ms * 1000)) + seconds(1);
    waitfor(microseconds(std::llround(std::max(0.0, length_ms - 2) * 1000)));
    while ((soundoutput::planned(id) || playing()) && steady_clock::now() < deadline) waitfor(microseconds(500));
    if (playing()) soundoutput::stopsource(source_);
    return;
  }
  alSourcef(source_, AL_PITCH, plan.pitch);
  alSourcef(source_, AL_GAIN, plan.gain);
  alSourcei(source_, AL_LOOPING, AL_FALSE);
  alSourcePlay(source_);
  // Nobody else mixes a loopback device: render until the wave has ended.
  const int chunk = 256;
  ALCint rate_hz = 0;
  alcGetIntegerv(opendevice.device, ALC_FREQUENCY, 1, &rate_hz);
  const double limit = length_ms * rate_hz / 1000.0 + 4 * chunk;
  for (double done = 0; playing() && done < limit; done += chunk) sounddevice::render(chunk);
  alSourceStop(source_);
}

namespace wavebank {

void load(const std::string& path) {
  clear();
  requiredevice();
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) throw std::runtime_error("Cannot read the wave bank " + path + ": " + ec.message());
  if (size > maxbankbytes) throw std::runtime_error("The wave bank " + path + " is too large");
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Cannot read the wave bank " + path);
  std::vector<wavedata> data;
  try {
    data = parsewavebank(bytes);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("The wave bank " + path + " is damaged: " + e.what());
  }
  try {
    for (const auto& d : data) {
      opendevice.waves.push_back(wavebankstate::make(d));
      opendevice.wavesbyname[d.name] = opendevice.waves.back().get();
    }
  } catch (...) {
    clear();
    throw;
  }
}

bool loaded() { return !opendevice.waves.empty(); }

wave* find(const std::string& name) {
  auto it = opendevice.wavesbyname.find(name);
  return it == opendevice.wavesbyname.end() ? nullptr : it->second;
}

namespace {
std::vector<ALuint> sourcesof(const std::vector<wave*>& list) {
  std::vector<ALuint> ids;
  for (const wave* w : list)
    if (w) ids.push_back(wavebankstate::source(w));
  return ids;
}
}  // namespace

void startall(const std::vector<wave*>& list) {
  if (list.empty()) return;
  if (ontimeline()) {
    std::chrono::steady_clock::time_point until;
    startchord(list, -1, until);
    return;
  }
  for (const wave* w : list) wavebankstate::apply(w);
  auto ids = sourcesof(list);
  alSourcePlayv(static_cast<ALsizei>(ids.size()), ids.data());
}

void stopall(const std::vector<wave*>& list) {
  auto ids = sourcesof(list);
  if (ids.empty()) return;
  if (ontimeline()) {
    for (ALuint id : ids) soundoutput::stopsource(id);
    return;
  }
  alSourceStopv(static_cast<ALsizei>(ids.size()), ids.data());
}

std::uint64_t startchord(const std::vector<wave*>& list, long duration_ms,
                         std::chrono::steady_clock::time_point& until) {
  std::vector<soundoutput::voiceplan> voices;
  for (const wave* w : list)
    if (w) voices.push_back(wavebankstate::plan(w));
  return soundoutput::planchord(voices, duration_ms, until);
}

void endchord(std::uint64_t chord, bool fulltime) { soundoutput::endchord(chord, fulltime); }

void clear() {
  if (opendevice.context)
    for (auto& w : opendevice.waves) wavebankstate::free(*w);
  opendevice.waves.clear();
  opendevice.wavesbyname.clear();
}

}  // namespace wavebank
