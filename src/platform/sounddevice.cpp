// The sound device layer over OpenAL Soft: each wave of the bank is a buffer
// with a source of its own, so waves play independently and chords start in
// one call.
#include "platform/sounddevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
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

#include "platform/ui.h"
#include "platform/wavefile.h"

namespace {

// 64 frames is the shortest update OpenAL Soft 1.19 accepts; at 96 kHz it is
// 0.67 ms, which keeps a 10 ms tone within a millisecond of 10 ms.
constexpr int outputrate_hz = 96000;
constexpr int updateframes = 64;
constexpr int idlesleep_ms = 1000;
constexpr std::uintmax_t maxbankbytes = 256u << 20;

ALCdevice* device = nullptr;
ALCcontext* context = nullptr;
bool loopback = false;
LPALCRENDERSAMPLESSOFT rendersamples = nullptr;
LPALCDEVICEPAUSESOFT pausedevice = nullptr;
LPALCDEVICERESUMESOFT resumedevice = nullptr;

std::mutex capturelock;
std::vector<float> capture;

// Sleeping: guarded by statelock, since hold() and release() may come from a
// synthesis thread. The timers live on the UI thread.
std::mutex statelock;
bool asleep = false;
int holds = 0;
QTimer* idletimer = nullptr;
QTimer* watchtimer = nullptr;

std::vector<std::unique_ptr<wave>> waves;
std::map<std::string, wave*, std::less<>> wavesbyname;

std::string configpath;

// OpenAL Soft 1.19 ignores ALC_REFRESH for output devices: the update length
// comes only from its configuration, read once at the first call into the
// library. ALSOFT_CONF names a file read after the system's and the user's,
// so ours sets just these two keys. A user who names a configuration of their
// own keeps it.
void configureonce() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::getenv("ALSOFT_CONF")) return;
  std::string path = (std::filesystem::temp_directory_path() / "zelkra-alsoft-XXXXXX").string();
  int fd = ::mkstemp(path.data());
  if (fd < 0) return;
  std::string text = "[general]\nfrequency = " + std::to_string(outputrate_hz) +
                     "\nperiod_size = " + std::to_string(updateframes) + "\n";
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    return;
  }
  ::setenv("ALSOFT_CONF", path.c_str(), 1);
  configpath = path;
}

// The library has read its configuration once a device was asked for.
void forgetconfig() {
  if (configpath.empty()) return;
  ::unlink(configpath.c_str());
  ::unsetenv("ALSOFT_CONF");
  configpath.clear();
}

// Any source of the context playing, the bank's or another module's (the
// speech stream): OpenAL Soft numbers sources from 1 in the order made.
bool anysourceplaying() {
  for (ALuint id = 1; id <= 1024; ++id) {
    if (!alIsSource(id)) continue;
    ALint state = AL_STOPPED;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

void resumelocked() {
  if (asleep && resumedevice) resumedevice(device);
  asleep = false;
}

void sleepifidle();

void maketimers() {
  if (idletimer || !QCoreApplication::instance()) return;
  idletimer = new QTimer();
  idletimer->setSingleShot(true);
  QObject::connect(idletimer, &QTimer::timeout, [] { sleepifidle(); });
  // A module that starts a source of its own on the sleeping device without
  // hold() is woken within this period rather than never.
  watchtimer = new QTimer();
  watchtimer->setInterval(50);
  QObject::connect(watchtimer, &QTimer::timeout, [] {
    if (!anysourceplaying()) return;
    watchtimer->stop();
    {
      std::lock_guard lock(statelock);
      resumelocked();
    }
    idletimer->start(idlesleep_ms);
  });
}

// UI thread only.
void awake() {
  if (idletimer) idletimer->stop();
  if (watchtimer) watchtimer->stop();
  std::lock_guard lock(statelock);
  resumelocked();
}

void sleepifidle() {
  // Without an event loop nothing could wake the device again.
  if (!device || loopback || !pausedevice || !QCoreApplication::instance()) return;
  maketimers();
  std::lock_guard lock(statelock);
  if (asleep) return;
  if (holds > 0 || anysourceplaying()) {
    if (idletimer) idletimer->start(idlesleep_ms);
    return;
  }
  pausedevice(device);
  asleep = true;
  if (watchtimer) watchtimer->start();
}

void scheduleidle() {
  if (!device || loopback || !pausedevice) return;
  maketimers();
  if (idletimer) idletimer->start(idlesleep_ms);
}

void requiredevice() {
  if (!context) throw std::runtime_error("The sound device is not open");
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
};

namespace sounddevice {

void open() {
  configureonce();
  close();
  ALCdevice* d = alcOpenDevice(nullptr);
  forgetconfig();
  if (!d) throw std::runtime_error("No sound output device could be opened");
  ALCcontext* c = alcCreateContext(d, nullptr);
  if (!c || !alcMakeContextCurrent(c)) {
    if (c) alcDestroyContext(c);
    alcCloseDevice(d);
    throw std::runtime_error("The sound output device could not be set up for playing");
  }
  device = d;
  context = c;
  loopback = false;
  if (alcIsExtensionPresent(d, "ALC_SOFT_pause_device")) {
    pausedevice = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(d, "alcDevicePauseSOFT"));
    resumedevice = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(d, "alcDeviceResumeSOFT"));
  }
  if (!pausedevice || !resumedevice) pausedevice = nullptr, resumedevice = nullptr;
  {
    std::lock_guard lock(statelock);
    asleep = false;
  }
  sleepifidle();
}

void openloopback(int rate_hz) {
  configureonce();
  close();
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
    throw std::runtime_error("OpenAL has no loopback device");
  auto openloop =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  rendersamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* d = openloop ? openloop(nullptr) : nullptr;
  forgetconfig();
  if (!d || !rendersamples) throw std::runtime_error("The loopback sound device could not be opened");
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
  device = d;
  context = c;
  loopback = true;
  {
    std::lock_guard lock(statelock);
    asleep = false;
  }
  std::lock_guard lock(capturelock);
  capture.clear();
}

bool isopen() { return context != nullptr; }
bool isloopback() { return context && loopback; }

void close() {
  wavebank::clear();
  if (idletimer) idletimer->stop();
  if (watchtimer) watchtimer->stop();
  if (context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  if (device) alcCloseDevice(device);
  device = nullptr;
  context = nullptr;
  loopback = false;
  pausedevice = nullptr;
  resumedevice = nullptr;
  std::lock_guard lock(statelock);
  asleep = false;
}

std::vector<float> render(int frames) {
  if (!loopback || !device) throw std::runtime_error("Only the loopback sound device renders on request");
  std::vector<float> out(static_cast<std::size_t>(std::max(frames, 0)));
  if (frames > 0) rendersamples(device, out.data(), frames);
  std::lock_guard lock(capturelock);
  capture.insert(capture.end(), out.begin(), out.end());
  return out;
}

std::vector<float> takecapture() {
  std::lock_guard lock(capturelock);
  return std::exchange(capture, {});
}

void hold() {
  std::lock_guard lock(statelock);
  ++holds;
  resumelocked();
}

void release() {
  {
    std::lock_guard lock(statelock);
    if (holds > 0) --holds;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (QThread::currentThread() == app->thread())
    scheduleidle();
  else
    posttoui([] { scheduleidle(); });
}

bool sleeping() {
  std::lock_guard lock(statelock);
  return asleep;
}

}  // namespace sounddevice

void wave::setlooped(bool looped) { alSourcei(source_, AL_LOOPING, looped ? AL_TRUE : AL_FALSE); }

void wave::setrate(double rate_hz) {
  // Non-positive or NaN rates would be refused by OpenAL; play them at the lowest rate instead.
  rate_hz_ = (rate_hz >= 1.0) ? rate_hz : 1.0;
  alSourcef(source_, AL_PITCH, static_cast<ALfloat>(rate_hz_ / samplerate_hz_));
}

void wave::setvolume(int volume_cdb) {
  int v = std::clamp(volume_cdb, -10000, 0);
  alSourcef(source_, AL_GAIN, static_cast<ALfloat>(std::pow(10.0, v / 2000.0)));
}

void wave::start() {
  awake();
  alSourcePlay(source_);
}

void wave::stop() {
  alSourceStop(source_);
  scheduleidle();
}

bool wave::playing() const {
  if (!source_) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void wave::playonce() {
  awake();
  alSourcei(source_, AL_LOOPING, AL_FALSE);
  alSourcePlay(source_);
  using namespace std::chrono;
  const double length_ms = 1000.0 * frames_ / rate_hz_;
  if (loopback) {
    // Nobody else mixes a loopback device: render until the wave has ended.
    const int chunk = 256;
    ALCint rate_hz = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate_hz);
    const double limit = length_ms * rate_hz / 1000.0 + 4 * chunk;
    for (double done = 0; playing() && done < limit; done += chunk) sounddevice::render(chunk);
  } else {
    // Sleep through most of it, then watch for the end; give up well after
    // it should have ended, in case the device went away meanwhile.
    const auto deadline = steady_clock::now() + microseconds(std::llround(length_ms * 1000)) + seconds(1);
    std::this_thread::sleep_for(microseconds(std::llround(std::max(0.0, length_ms - 2) * 1000)));
    while (playing() && steady_clock::now() < deadline) std::this_thread::sleep_for(microseconds(500));
  }
  alSourceStop(source_);
  scheduleidle();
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
      waves.push_back(wavebankstate::make(d));
      wavesbyname[d.name] = waves.back().get();
    }
  } catch (...) {
    clear();
    throw;
  }
}

bool loaded() { return !waves.empty(); }

wave* find(const std::string& name) {
  auto it = wavesbyname.find(name);
  return it == wavesbyname.end() ? nullptr : it->second;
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
  auto ids = sourcesof(list);
  if (ids.empty()) return;
  awake();
  alSourcePlayv(static_cast<ALsizei>(ids.size()), ids.data());
}

void stopall(const std::vector<wave*>& list) {
  auto ids = sourcesof(list);
  if (ids.empty()) return;
  alSourceStopv(static_cast<ALsizei>(ids.size()), ids.data());
  scheduleidle();
}

void clear() {
  if (context)
    for (auto& w : waves) wavebankstate::free(*w);
  waves.clear();
  wavesbyname.clear();
}

}  // namespace wavebank
