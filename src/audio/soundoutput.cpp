// The thread-local context calls are exported by OpenAL Soft itself.
#define AL_ALEXT_PROTOTYPES
#include "audio/soundoutput.h"

#include <AL/alext.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace soundoutput {

namespace {

// The mixer is rendered in blocks of 5 ms. How many are queued for the
// output follows the output device's period: enough for the buffer it fills
// at once when it wakes, and two periods more. A chord's end keeps those two
// periods, and the time below, ahead of the output when the caller's wait
// ends, so that the next chord can follow it.
constexpr int block_ms = 5;
// How late the UI thread may wake from a SOUND's wait and still have the
// next SOUND follow without a gap: a screen reader's queries hold it up
// 12 ms at a time, and a busy machine as much again.
constexpr int uilateness_ms = 30;
constexpr int idlesleep_ms = 1000;
constexpr int reconnect_ms = 250;
constexpr int openpoll_ms = 20;
// A sound server's socket answers before the server can take a stream:
// PipeWire's PulseAudio service listens as soon as it starts, while its
// session manager, which links new streams to a sink, may still be starting.
// A stream asked for then can wait for a reply the client library gives up
// on only after 30 s, and OpenAL waits with it (a restart through PipeWire
// once took 30.3 s to be heard again). A server that has answered this long
// is taken as up.
constexpr int serversettle_ms = 500;
// And the server may still take no stream for a while after that: PipeWire's
// PulseAudio service answers a new stream only once the session manager has
// linked it, and one asked for before WirePlumber runs (it starts seconds
// late on a loaded machine) can stay unlinked for good, so that the client
// library gives up on it only after its 30 s. The output is therefore opened
// on a thread of its own; one that has not opened within this time is left
// to finish by itself (and closes what it opens) while a new one is asked
// for, which a server that has since got going answers at once.
constexpr int openbound_ms = 1500;
// Attempts still waiting on the server after being left: no more are begun
// while this many hang, so that a server that never answers does not gather
// a thread every second and a half.
constexpr int strandedlimit = 4;

enum class chordkind {
  tone,  // retuned in place when a chord ending at its start used the same wave
  once,  // played from its start
};

struct chordplan {
  std::uint64_t id = 0;
  chordkind kind = chordkind::tone;
  std::vector<voiceplan> voices;
  std::int64_t start = 0;  // mixer sample
  std::int64_t end = -1;   // mixer sample; -1 plays until stopped
  bool started = false;
  bool done = false;
};

// A mutex that lends its holder the priority of a thread waiting for it: the
// UI and synthesis threads hold it briefly, and on a busy machine the
// output's thread must not wait behind whatever preempted them.
class inheritingmutex {
 public:
  inheritingmutex() {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setprotocol(&a, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&m_, &a);
    pthread_mutexattr_destroy(&a);
  }
  ~inheritingmutex() { pthread_mutex_destroy(&m_); }
  inheritingmutex(const inheritingmutex&) = delete;
  inheritingmutex& operator=(const inheritingmutex&) = delete;
  void lock() { pthread_mutex_lock(&m_); }
  void unlock() { pthread_mutex_unlock(&m_); }
  bool try_lock() { return pthread_mutex_trylock(&m_) == 0; }

 private:
  pthread_mutex_t m_;
};

// Wakes the thread. A condition variable would not do: its own internal
// mutex lends no priority, and a UI or synthesis thread preempted while
// notifying through it held the real-time thread up to 100 ms on a busy
// machine, long enough for the output's whole queue to run dry. A
// semaphore's post takes no lock; a post that finds the thread awake makes
// its next wait return at once, which costs one more look round.
class wakeup {
 public:
  wakeup() { sem_init(&posted_, 0, 0); }
  ~wakeup() { sem_destroy(&posted_); }
  wakeup(const wakeup&) = delete;
  wakeup& operator=(const wakeup&) = delete;
  void notify_all() {
    int pending = 0;
    sem_getvalue(&posted_, &pending);
    if (pending <= 0) sem_post(&posted_);
  }
  // Waits with the lock released until notified or until `until`.
  template <class lockable>
  void wait_until(lockable& lock, std::chrono::steady_clock::time_point until) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    timespec at{};
    at.tv_sec = time_t(ns / 1000000000);
    at.tv_nsec = long(ns % 1000000000);
    lock.unlock();
    while (sem_clockwait(&posted_, CLOCK_MONOTONIC, &at) != 0 && errno == EINTR) {
    }
    while (sem_trywait(&posted_) == 0) {
    }
    lock.lock();
  }
  template <class lockable, class duration>
  void wait_for(lockable& lock, duration d) {
    wait_until(lock, std::chrono::steady_clock::now() + d);
  }

 private:
  sem_t posted_;
};

// Everything the thread and its callers share, guarded by `guard`.
struct outputstate {
  // Fixed while the thread runs.
  ALCdevice* mixer = nullptr;
  ALCcontext* mixercontext = nullptr;
  int rate_hz = 0;
  int blockframes = 0;
  LPALCRENDERSAMPLESSOFT rendersamples = nullptr;
  std::string serversocket;  // a sound server's socket that answered at start, "" for none

  bool quit = false;

  // The output device; replaced by the thread when lost, always under m.
  ALCdevice* out = nullptr;
  ALCcontext* outcontext = nullptr;
  ALuint outsource = 0;
  std::vector<ALuint> buffers;      // all of outsource's
  std::vector<ALuint> freebuffers;  // those not queued on it
  int queued = 0;  // our buffers on outsource not yet played
  LPALCDEVICEPAUSESOFT pause = nullptr;
  LPALCDEVICERESUMESOFT resume = nullptr;
  bool asleep = false;
  bool feeding = false;    // outsource plays our blocks
  bool keptfull = false;   // and we kept its queue full last time round
  // In mixer frames: what the output device mixes ahead of its clock, what
  // must stay queued for it, and the most we queue.
  int devicebuffer = 0;
  int safety = 0;
  int queuetarget = 0;
  bool lostreported = false;

  // The timeline, in mixer samples.
  std::int64_t written = 0;  // rendered so far: the first sample still free to plan
  std::int64_t cursor = -1;  // where the last chord that ran its full time ends (-1: none yet)
  std::int64_t played = 0;   // sample the output was playing at playedat
  clock::time_point playedat;
  std::vector<chordplan> chords;
  std::uint64_t nextid = 1;
  std::vector<ALuint> active;  // sources we started that may still play
  std::uint64_t lastended = 0;  // the last chord that ended as planned
  std::int64_t lastend = 0;     // and where
  std::int64_t holdat = -1;    // the end of the last chord planned
  clock::time_point holduntil;  // when its caller should have planned the next
  int holds = 0;
  bool flush = false;
  clock::time_point lastsound;

  bool tapping = false;
  std::vector<float> tapped;
  std::vector<sounddevice::tapmark> tapmarks;
  long underruns = 0;
  long latechords = 0;

  void reset() { *this = outputstate{}; }
};

outputstate playback;
inheritingmutex guard;
wakeup signal;
std::thread worker;

std::int64_t framesof(double ms) { return std::int64_t(ms * playback.rate_hz / 1000.0 + 0.5); }
clock::duration durationof(std::int64_t frames) {
  return std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(double(frames) / playback.rate_hz));
}

// AL calls on the output's source run with its context current on this
// thread only; everything else on the thread uses the mixer's (the process's).
struct onoutput {
  explicit onoutput(ALCcontext* c) : previous(alcGetThreadContext()) { alcSetThreadContext(c); }
  ~onoutput() { alcSetThreadContext(previous); }
  ALCcontext* previous;
};

// The socket of the sound server OpenAL's pulse output would reach: the one
// named by PULSE_SERVER, or the user's default.
std::string serversocketpath() {
  std::string name;
  if (const char* e = std::getenv("PULSE_SERVER")) {
    name = e;
    name = name.substr(0, name.find(' '));
    if (name.rfind("unix:", 0) == 0) name = name.substr(5);
    if (name.empty() || name[0] != '/') return "";  // a remote server: nothing to watch
    return name;
  }
  if (const char* run = std::getenv("XDG_RUNTIME_DIR")) return std::string(run) + "/pulse/native";
  return "";
}

bool serveranswers(const std::string& path) {
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

struct output {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint source = 0;
  std::vector<ALuint> buffers;
};

void closeoutput(output& o) {
  if (o.context) {
    {
      onoutput on(o.context);
      if (o.source) {
        alSourceStop(o.source);
        alSourcei(o.source, AL_BUFFER, 0);
        alDeleteSources(1, &o.source);
      }
      if (!o.buffers.empty()) alDeleteBuffers(ALsizei(o.buffers.size()), o.buffers.data());
    }
    alcDestroyContext(o.context);
  }
  if (o.device) alcCloseDevice(o.device);
  o = output{};
}

// The output's period in frames at rate_hz, from its refresh rate.
int periodframes(ALCdevice* device, int rate_hz) {
  ALCint refresh = 0;
  alcGetIntegerv(device, ALC_REFRESH, 1, &refresh);
  return refresh > 0 ? rate_hz / refresh : rate_hz / 50;
}

// OpenAL's outputs keep three periods (ours, and its default).
int devicebufferframes(int period) { return 3 * period; }
int safetyframes(int period, int blockframes) { return 2 * period + blockframes; }

// The sound server's client library moves our stream's data on a thread of
// its own ("threaded-ml"), which OpenAL's mixer waits for: on a busy machine
// an ordinary thread there lets the server run dry. It gets the real-time
// priority OpenAL's mixer and ours ask for, where the system grants it.
void prioritiseserverthreads() {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "threaded-ml") continue;
    sched_param priority{};
    priority.sched_priority = 1;
    ::sched_setscheduler(pid_t(std::stol(task.path().filename().string())), SCHED_RR, &priority);
  }
}

// Opens the default output device with one streaming source, and buffers for
// the queue its period asks for; no lock held. The mixer's rate is the
// output's, or rate_hz when one is given.
output openoutput(int rate_hz = 0) {
  output o;
  o.device = alcOpenDevice(nullptr);
  if (!o.device) return o;
  prioritiseserverthreads();
  o.context = alcCreateContext(o.device, nullptr);
  if (!o.context) {
    closeoutput(o);
    return o;
  }
  ALCint rate = rate_hz;
  if (rate <= 0) alcGetIntegerv(o.device, ALC_FREQUENCY, 1, &rate);
  const int block = std::max(1, rate * block_ms / 1000), period = periodframes(o.device, rate);
  const int target = devicebufferframes(period) + safetyframes(period, block);
  onoutput on(o.context);
  alGetError();
  alGenSources(1, &o.source);
  o.buffers.resize(std::size_t(target / block + 3));
  alGenBuffers(ALsizei(o.buffers.size()), o.buffers.data());
  if (alGetError() != AL_NO_ERROR) {
    o.source = 0;
    o.buffers.clear();
    closeoutput(o);
    return o;
  }
  alSourcei(o.source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(o.source, AL_POSITION, 0, 0, 0);
  alSourcef(o.source, AL_ROLLOFF_FACTOR, 0);
  return o;
}

// An opening of the output on a thread of its own, which the output's
// thread looks at without waiting for it.
struct openattempt {
  std::mutex m;
  bool done = false;
  bool left = false;  // given up on: the opener closes what it opens
  output result;
  clock::time_point began = clock::now();
};

std::atomic<int> stranded{0};

std::shared_ptr<openattempt> beginopen(int rate_hz) {
  auto attempt = std::make_shared<openattempt>();
  std::thread([attempt, rate_hz] {
    output o = openoutput(rate_hz);
    std::unique_lock l(attempt->m);
    if (attempt->left) {
      l.unlock();
      closeoutput(o);
      --stranded;
      return;
    }
    attempt->result = o;
    attempt->done = true;
  }).detach();
  return attempt;
}

// The attempt's output once it has finished (device null if it failed);
// false while it still waits.
bool finishedopen(openattempt& attempt, output& o) {
  std::lock_guard l(attempt.m);
  if (!attempt.done) return false;
  o = std::exchange(attempt.result, output{});
  return true;
}

void leaveopen(openattempt& attempt) {
  std::unique_lock l(attempt.m);
  if (attempt.done) {
    output o = std::exchange(attempt.result, output{});
    l.unlock();
    closeoutput(o);
    return;
  }
  attempt.left = true;
  ++stranded;
}

void installlocked(output& o) {
  playback.out = o.device;
  playback.outcontext = o.context;
  playback.outsource = o.source;
  playback.buffers = o.buffers;
  playback.freebuffers = o.buffers;
  playback.queued = 0;
  playback.feeding = false;
  playback.pause = nullptr;
  playback.resume = nullptr;
  if (alcIsExtensionPresent(o.device, "ALC_SOFT_pause_device")) {
    playback.pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(o.device, "alcDevicePauseSOFT"));
    playback.resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(o.device, "alcDeviceResumeSOFT"));
  }
  if (!playback.pause || !playback.resume) playback.pause = nullptr, playback.resume = nullptr;
  playback.asleep = false;
  playback.played = playback.written;
  playback.playedat = clock::now();
  const int period = periodframes(o.device, playback.rate_hz);
  playback.devicebuffer = devicebufferframes(period);
  playback.safety = safetyframes(period, playback.blockframes);
  playback.queuetarget = playback.devicebuffer + playback.safety;
}

output uninstalllocked() {
  output o{playback.out, playback.outcontext, playback.outsource, {}};
  if (playback.outcontext) {
    onoutput on(playback.outcontext);
    alSourceStop(playback.outsource);
    alSourcei(playback.outsource, AL_BUFFER, 0);
  }
  o.buffers = playback.buffers;  // detached from the source above
  playback.out = nullptr;
  playback.outcontext = nullptr;
  playback.outsource = 0;
  playback.buffers.clear();
  playback.freebuffers.clear();
  playback.queued = 0;
  playback.feeding = false;
  playback.asleep = false;
  return o;
}

void wakelocked() {
  if (playback.asleep && playback.out && playback.resume) playback.resume(playback.out);
  playback.asleep = false;
  playback.lastsound = clock::now();
}

bool sourceplaying(ALuint id) {
  ALint state = AL_STOPPED;
  alGetSourcei(id, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

// Something sounds or is about to: keep the output fed.
bool busylocked() {
  playback.active.erase(std::remove_if(playback.active.begin(), playback.active.end(), [](ALuint id) { return !sourceplaying(id); }),
                 playback.active.end());
  return playback.holds > 0 || !playback.chords.empty() || !playback.active.empty();
}

// A source started on the mixer without us (nothing in this program does)
// would never be rendered while the output sleeps: look for one now and then.
bool strangerplaying() {
  for (ALuint id = 1; id <= 128; ++id)
    if (alIsSource(id) && sourceplaying(id)) {
      playback.active.push_back(id);
      return true;
    }
  return false;
}

void applysettings(const voiceplan& v) {
  alSourcef(v.source, AL_PITCH, v.pitch);
  alSourcef(v.source, AL_GAIN, v.gain);
  alSourcei(v.source, AL_LOOPING, v.looped ? AL_TRUE : AL_FALSE);
}

// Starts and stops what is due at sample `at`, before it is rendered.
void applydue(std::int64_t at) {
  std::vector<ALuint> stops;
  std::vector<std::pair<chordkind, voiceplan>> starts;
  for (auto& c : playback.chords) {
    const bool startdue = !c.started && c.start <= at;
    const bool enddue = c.end >= 0 && c.end <= at;
    if (startdue && enddue) {
      c.done = true;  // no time to sound
    } else if (startdue) {
      c.started = true;
      for (const auto& v : c.voices) starts.emplace_back(c.kind, v);
      if (c.end < 0) c.done = true;
    } else if (c.started && enddue) {
      for (const auto& v : c.voices) stops.push_back(v.source);
      c.done = true;
      playback.lastended = c.id;
      playback.lastend = c.end;
    }
  }
  std::vector<ALuint> plays;
  for (const auto& [kind, v] : starts) {
    applysettings(v);
    auto ending = std::find(stops.begin(), stops.end(), v.source);
    if (kind == chordkind::tone && ending != stops.end()) {
      // The same wave ends and starts here: it keeps its phase, so the seam
      // between two tones has no click.
      stops.erase(ending);
      continue;
    }
    if (kind != chordkind::once && sourceplaying(v.source)) continue;
    plays.push_back(v.source);
  }
  if (!stops.empty()) alSourceStopv(ALsizei(stops.size()), stops.data());
  if (!plays.empty()) alSourcePlayv(ALsizei(plays.size()), plays.data());
  playback.active.insert(playback.active.end(), plays.begin(), plays.end());
  playback.chords.erase(std::remove_if(playback.chords.begin(), playback.chords.end(), [](const chordplan& c) { return c.done; }),
                 playback.chords.end());
}

std::int64_t nextevent(std::int64_t after) {
  std::int64_t next = INT64_MAX;
  for (const auto& c : playback.chords) {
    std::int64_t at = c.started ? c.end : c.start;
    if (at > after) next = std::min(next, at);
  }
  return next;
}

// Renders the next block of the mixer into out, starting and stopping
// planned chords at their exact samples.
void renderblocklocked(float* out) {
  int done = 0;
  while (done < playback.blockframes) {
    applydue(playback.written);
    std::int64_t n = std::min<std::int64_t>(playback.blockframes - done, nextevent(playback.written) - playback.written);
    playback.rendersamples(playback.mixer, out + done, ALCsizei(n));
    done += int(n);
    playback.written += n;
  }
}

// The output's position on the timeline as of now.
std::int64_t playednowlocked(clock::time_point now) {
  if (!playback.feeding) return playback.written;
  const auto since = std::chrono::duration<double>(now - playback.playedat).count();
  return std::min(playback.written, playback.played + std::int64_t(since * playback.rate_hz));
}

void dropqueuedlocked() {
  onoutput on(playback.outcontext);
  alSourceStop(playback.outsource);
  ALint processed = 0;
  alGetSourcei(playback.outsource, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0; --processed) {
    ALuint b = 0;
    alSourceUnqueueBuffers(playback.outsource, 1, &b);
    if (b) playback.freebuffers.push_back(b);
  }
  playback.queued = 0;
  playback.feeding = false;
}

// Keeps the output's queue full while something sounds. Called with guard
// held; the calls on the output's source are made without it, since only
// this thread touches that source and its buffers, and they can wait on the
// output's own mixing: the UI and synthesis threads must not wait with them.
void feed(std::unique_lock<inheritingmutex>& lock, bool busy, std::vector<float>& blocks) {
  const ALuint source = playback.outsource;
  ALint processed = 0, state = AL_STOPPED;
  std::vector<ALuint> freed;
  lock.unlock();
  {
    onoutput on(playback.outcontext);
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    freed.resize(std::size_t(std::max(processed, 0)));
    if (processed > 0) alSourceUnqueueBuffers(source, processed, freed.data());
    alGetSourcei(source, AL_SOURCE_STATE, &state);
  }
  lock.lock();
  playback.freebuffers.insert(playback.freebuffers.end(), freed.begin(), freed.end());
  playback.queued -= int(freed.size());
  // Stopped while it was being kept full: it ran dry (one that drains once
  // nothing sounds stops as it should).
  if (state != AL_PLAYING && playback.feeding && playback.keptfull && busy) ++playback.underruns;
  playback.keptfull = busy;
  if (state != AL_PLAYING) playback.feeding = false;
  if (busy) {
    const auto now = clock::now();
    const std::size_t frames = std::size_t(playback.blockframes);
    std::vector<ALuint> filled;
    blocks.clear();
    while ((playback.queued + int(filled.size())) * playback.blockframes < playback.queuetarget && !playback.freebuffers.empty()) {
      // Not past the end of the last chord while its caller may still plan
      // the next one to start there, as long as the output has enough.
      if (playback.holdat >= 0 && playback.written + playback.blockframes > playback.holdat && now < playback.holduntil &&
          (playback.queued + int(filled.size())) * playback.blockframes >= playback.safety)
        break;
      blocks.resize(blocks.size() + frames);
      renderblocklocked(blocks.data() + blocks.size() - frames);
      filled.push_back(playback.freebuffers.back());
      playback.freebuffers.pop_back();
    }
    if (playback.tapping && !blocks.empty()) {
      // Due at the output behind what is still queued there.
      const auto due = now + durationof(std::int64_t(playback.queued) * playback.blockframes);
      playback.tapmarks.push_back(
          {playback.tapped.size(),
           std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count()});
      playback.tapped.insert(playback.tapped.end(), blocks.begin(), blocks.end());
    }
    const int rate = playback.rate_hz;
    lock.unlock();
    {
      onoutput on(playback.outcontext);
      for (std::size_t i = 0; i < filled.size(); ++i)
        alBufferData(filled[i], AL_FORMAT_MONO_FLOAT32, blocks.data() + i * frames, ALsizei(frames * sizeof(float)),
                     rate);
      if (!filled.empty()) alSourceQueueBuffers(source, ALsizei(filled.size()), filled.data());
      if (state != AL_PLAYING) alSourcePlay(source);
    }
    lock.lock();
    playback.queued += int(filled.size());
    playback.feeding = true;
  }
  // Block by block: the sample offset would tell more, but asking for it can
  // wait out the output's whole mix on a busy machine.
  playback.played = playback.feeding ? playback.written - std::int64_t(playback.queued) * playback.blockframes : playback.written;
  playback.playedat = clock::now();
}

bool connectedlocked() {
  ALCint connected = ALC_TRUE;
  alcGetIntegerv(playback.out, ALC_CONNECTED, 1, &connected);
  return connected == ALC_TRUE;
}

void run() {
  // Like OpenAL's own mixer thread, ours asks for real-time scheduling,
  // which the system grants where the user may have it (and refuses
  // quietly otherwise): on a busy machine it is what keeps the output fed.
  sched_param priority{};
  priority.sched_priority = 1;
  pthread_setschedparam(pthread_self(), SCHED_RR, &priority);
  alcSetThreadContext(playback.mixercontext);
  std::vector<float> blocks, paced(std::size_t(playback.blockframes));
  std::unique_lock lock(guard);
  clock::time_point pacedat = clock::now();
  clock::time_point nextreconnect = clock::now();
  clock::time_point nextwatch = clock::now();
  clock::time_point nextcheck = clock::now();
  clock::time_point answeringsince{};  // since when a lost server's socket answers ({} while it does not)
  std::shared_ptr<openattempt> opening;  // the output being opened, while lost
  while (!playback.quit) {
    const auto now = clock::now();
    bool lost = false;
    if (playback.out && now >= nextcheck) {
      nextcheck = now + std::chrono::milliseconds(100);
      lost = !connectedlocked();
    }
    if (lost) {
      output gone = uninstalllocked();
      lock.unlock();
      closeoutput(gone);
      if (!playback.lostreported) std::fprintf(stderr, "zelkra: the sound output was lost; waiting for it to return\n");
      lock.lock();
      playback.lostreported = true;
      pacedat = nextreconnect = clock::now();
      continue;
    }
    if (!playback.out && opening) {
      output o;
      lock.unlock();
      const bool finished = finishedopen(*opening, o);
      if (!finished && now - opening->began >= std::chrono::milliseconds(openbound_ms)) {
        leaveopen(*opening);
        opening.reset();
        nextreconnect = now;
      }
      lock.lock();
      if (finished) {
        opening.reset();
        nextreconnect = now + std::chrono::milliseconds(reconnect_ms);
        if (o.device) {
          installlocked(o);
          std::fprintf(stderr, "zelkra: the sound output is back\n");
          playback.lostreported = false;
        }
        continue;
      }
    }
    if (!playback.out && !opening && now >= nextreconnect) {
      nextreconnect = now + std::chrono::milliseconds(reconnect_ms);
      const bool answers = !playback.serversocket.empty() && serveranswers(playback.serversocket);
      if (!answers) answeringsince = {};
      else if (answeringsince == clock::time_point{}) answeringsince = now;
      const bool settled = answers && now - answeringsince >= std::chrono::milliseconds(serversettle_ms);
      if (answers && !settled) nextreconnect = answeringsince + std::chrono::milliseconds(serversettle_ms);
      // A server that has settled is asked again at once when an attempt is
      // left or fails, as long as its socket keeps answering.
      if ((playback.serversocket.empty() || settled) && stranded < strandedlimit) opening = beginopen(playback.rate_hz);
    }
    // While an attempt runs, the thread looks at it this often.
    if (opening) nextreconnect = now + std::chrono::milliseconds(openpoll_ms);
    bool busy = busylocked();
    if (!busy && playback.asleep && now >= nextwatch) {
      nextwatch = now + std::chrono::milliseconds(500);
      busy = strangerplaying();
    }
    if (busy) wakelocked();
    if (playback.out) {
      if (playback.flush) dropqueuedlocked();
      playback.flush = false;
      feed(lock, busy, blocks);
      if (busy) {
        signal.wait_for(lock, std::chrono::milliseconds(1));
      } else if (!playback.asleep && !playback.feeding && now - playback.lastsound > std::chrono::milliseconds(idlesleep_ms) && playback.pause) {
        playback.pause(playback.out);
        playback.asleep = true;
      } else {
        signal.wait_for(lock, std::chrono::milliseconds(playback.asleep ? 250 : playback.feeding ? 2 : 50));
      }
    } else {
      // No output: the mixer runs in step with the clock, so that speech
      // drains, waits end and the timeline keeps its pace.
      playback.flush = false;
      if (busy) {
        if (pacedat < now - std::chrono::milliseconds(100)) pacedat = now;
        while (pacedat <= now) {
          renderblocklocked(paced.data());
          pacedat += durationof(playback.blockframes);
        }
      } else {
        pacedat = now;
      }
      playback.played = playback.written;
      playback.playedat = now;
      signal.wait_until(lock, busy ? std::min(pacedat, nextreconnect) : nextreconnect);
    }
  }
  if (opening) leaveopen(*opening);
  alcSetThreadContext(nullptr);
}

void stopatexit() { stop(); }

}  // namespace

void start(ALCdevice*& mixer, ALCcontext*& mixercontext) {
  stop();
  output o = openoutput();
  if (!o.device) throw std::runtime_error("No sound output device could be opened");
  ALCint rate = 0;
  alcGetIntegerv(o.device, ALC_FREQUENCY, 1, &rate);
  if (rate <= 0) rate = 48000;
  auto openloop =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* d = openloop ? openloop(nullptr) : nullptr;
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,
                          0};
  ALCcontext* c = d ? alcCreateContext(d, attrs) : nullptr;
  if (!c || !render || !alcMakeContextCurrent(c)) {
    if (c) alcDestroyContext(c);
    if (d) alcCloseDevice(d);
    closeoutput(o);
    throw std::runtime_error("The sound output device could not be set up for playing");
  }
  mixer = d;
  mixercontext = c;

  const std::string socket = serversocketpath();
  std::lock_guard lock(guard);
  playback.reset();
  playback.mixer = d;
  playback.mixercontext = c;
  playback.rate_hz = rate;
  playback.blockframes = int(framesof(block_ms));
  playback.rendersamples = render;
  playback.serversocket = serveranswers(socket) ? socket : "";
  playback.playedat = playback.lastsound = clock::now();
  installlocked(o);
  // Nothing plays yet: the output sleeps until the first sound.
  if (playback.pause) {
    playback.pause(playback.out);
    playback.asleep = true;
  }
  // Once for the process: the exit handler stops whichever output runs then.
  static bool registered = false;
  if (!registered) std::atexit(stopatexit);
  registered = true;
  worker = std::thread(run);
}

void stop() {
  {
    std::lock_guard lock(guard);
    if (!worker.joinable()) return;
    playback.quit = true;
  }
  signal.notify_all();
  worker.join();
  std::lock_guard lock(guard);
  output o = uninstalllocked();
  closeoutput(o);
  playback.reset();
}

std::uint64_t planchord(const std::vector<voiceplan>& voices, long duration_ms, clock::time_point& until) {
  std::lock_guard lock(guard);
  const auto now = clock::now();
  chordplan c;
  c.id = playback.nextid++;
  c.kind = chordkind::tone;
  c.voices = voices;
  // A chord's caller ends its wait while the chord's end is still this far
  // ahead of the output, and the thread holds back from rendering past that
  // end meanwhile: so the next chord can still start there. A chord that
  // follows none starts as far ahead. A sleeping output, once woken, first
  // takes its whole buffer from our queue at once: it is that much further
  // along than the clock says, both for where the chord starts and for when
  // its caller's wait ends.
  const std::int64_t margin = playback.safety + framesof(uilateness_ms);
  const std::int64_t asleep = playback.asleep ? playback.devicebuffer : 0;
  wakelocked();
  const std::int64_t played = playednowlocked(now) + asleep;
  if (playback.cursor >= playback.written) {
    c.start = playback.cursor;  // right after the last chord
  } else {
    // Planned after the last chord was rendered to its end: after a pause
    // of the program's, which keeps its length (the output is as far behind
    // now as it was behind the end of the last wait), or because its caller
    // came later than the output could wait for it.
    c.start = std::max(playback.written, played + margin);
    if (playback.cursor > played && now < playback.holduntil) ++playback.latechords;
  }
  c.end = duration_ms < 0 ? -1 : c.start + framesof(double(duration_ms));
  until = now + durationof(std::max<std::int64_t>(0, c.end - margin - played));
  if (c.end >= 0) {
    playback.holdat = c.end;
    playback.holduntil = until + std::chrono::milliseconds(uilateness_ms);
  }
  playback.chords.push_back(std::move(c));
  signal.notify_all();
  return playback.chords.back().id;
}

void endchord(std::uint64_t id, bool fulltime) {
  std::lock_guard lock(guard);
  auto it = std::find_if(playback.chords.begin(), playback.chords.end(), [&](const chordplan& c) { return c.id == id; });
  if (it == playback.chords.end()) {
    // It has ended as planned, before its caller woke: the next chord
    // follows it as closely as it still can.
    if (fulltime && id == playback.lastended) playback.cursor = std::max(playback.cursor, playback.lastend);
    return;
  }
  if (fulltime) {
    if (it->end >= 0) playback.cursor = std::max(playback.cursor, it->end);
    return;
  }
  if (it->started) {
    std::vector<ALuint> ids;
    for (const auto& v : it->voices) ids.push_back(v.source);
    alSourceStopv(ALsizei(ids.size()), ids.data());
  }
  playback.chords.erase(it);
  playback.holdat = -1;
  // Nothing that ran its full time still sounds: what was sent of the chord
  // is dropped too, so that it stops at once for the listener.
  if (playback.cursor <= playback.written) playback.flush = true;
  signal.notify_all();
}

bool planned(std::uint64_t id) {
  std::lock_guard lock(guard);
  return std::any_of(playback.chords.begin(), playback.chords.end(), [&](const chordplan& c) { return c.id == id; });
}

std::uint64_t planonce(const voiceplan& voice) {
  std::lock_guard lock(guard);
  wakelocked();
  chordplan c;
  c.id = playback.nextid++;
  c.kind = chordkind::once;
  c.voices = {voice};
  c.start = std::max(playback.written, playback.cursor);
  playback.chords.push_back(std::move(c));
  signal.notify_all();
  return playback.chords.back().id;
}

void playsource(ALuint source) {
  std::lock_guard lock(guard);
  wakelocked();
  alSourcePlay(source);
  playback.active.push_back(source);
  signal.notify_all();
}

double startdelay_ms() {
  std::lock_guard lock(guard);
  if (!worker.joinable() || playback.rate_hz <= 0) return 0;
  return 1000.0 * double(std::max<std::int64_t>(0, playback.cursor - playback.written)) / playback.rate_hz;
}

void stopsource(ALuint source) {
  std::lock_guard lock(guard);
  for (auto& c : playback.chords) {
    auto& v = c.voices;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const voiceplan& p) { return p.source == source; }), v.end());
  }
  playback.chords.erase(std::remove_if(playback.chords.begin(), playback.chords.end(), [](const chordplan& c) { return c.voices.empty(); }),
                 playback.chords.end());
  alSourceStop(source);
  if (playback.cursor <= playback.written) playback.flush = true;
  signal.notify_all();
}

void hold() {
  std::lock_guard lock(guard);
  ++playback.holds;
  wakelocked();
  signal.notify_all();
}

void release() {
  std::lock_guard lock(guard);
  if (playback.holds > 0) --playback.holds;
  signal.notify_all();
}

bool sleeping() {
  std::lock_guard lock(guard);
  return playback.asleep;
}

bool connected() {
  std::lock_guard lock(guard);
  return playback.out != nullptr;
}

void tap(bool on) {
  std::lock_guard lock(guard);
  playback.tapping = on;
  if (!on) playback.tapped.clear(), playback.tapmarks.clear();
}

std::vector<float> take(std::vector<sounddevice::tapmark>* marks) {
  std::lock_guard lock(guard);
  if (marks) *marks = std::exchange(playback.tapmarks, {});
  playback.tapmarks.clear();
  return std::exchange(playback.tapped, {});
}

double outputlatency_ms() {
  std::lock_guard lock(guard);
  if (!playback.outcontext) return -1;
  onoutput on(playback.outcontext);
  auto get = reinterpret_cast<LPALGETSOURCEDVSOFT>(alGetProcAddress("alGetSourcedvSOFT"));
  if (!get) return -1;
  ALdouble v[2] = {0, 0};
  get(playback.outsource, AL_SEC_OFFSET_LATENCY_SOFT, v);
  return v[1] * 1000;
}

int rate_hz() {
  std::lock_guard lock(guard);
  return worker.joinable() ? playback.rate_hz : 0;
}

double queue_ms() {
  std::lock_guard lock(guard);
  return playback.rate_hz ? 1000.0 * playback.queuetarget / playback.rate_hz : 0;
}

double lead_ms() {
  std::lock_guard lock(guard);
  const double frames = double(playback.safety) + double(framesof(uilateness_ms)) + playback.devicebuffer;
  return playback.rate_hz ? 1000.0 * frames / playback.rate_hz : 0;
}

long latechords() {
  std::lock_guard lock(guard);
  return playback.latechords;
}

long underruns() {
  std::lock_guard lock(guard);
  return playback.underruns;
}

}  // namespace soundoutput
