// The sound device and its wave bank, over OpenAL Soft. Nothing outside
// src/audio or src/voices includes an OpenAL header; this is the whole interface.
//
// One device at a time: either the default output device, or for tests and
// the benchmark a loopback device rendered into memory on request.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sounddevice {

// Opens the default output device and makes the context current on which
// the waves and other platform code's sources play (the mixer: see
// audio/soundoutput.h). The mixer's timeline places the tones of SOUND
// to the sample, whatever the output device's period. Must be the process's
// first OpenAL call for the output's settings to apply. Throws
// std::runtime_error when there is no device.
void open();

// Opens an in-memory device (mono float samples at rate_hz) in place of the
// default one; nothing plays until render() is called.
void openloopback(int rate_hz);

bool isopen();
bool isloopback();
// How many devices were opened so far: a context made later may have the
// address of one closed before it.
unsigned long openings();

// Frees the wave bank, the context and the device.
void close();

// Loopback only: mixes the next frames, appends them to the capture and
// returns them. May run on another thread than the one that plays waves.
std::vector<float> render(int frames);
// Loopback only: everything rendered since the last call.
std::vector<float> takecapture();

// The default device sleeps (its output paused) once nothing has played for
// a second, and wakes at once when anything starts. hold() keeps it awake
// until release(); both may be called from any thread.
void hold();
void release();
bool sleeping();

// The default device is open: sounds are planned on its timeline (false for
// the loopback device, which sounds only as far as it is rendered).
bool timeline();
// An output device is open now: false while a lost one (a sound server that
// went away) is awaited. Sounds still take their time meanwhile.
bool connected();

// For platform code with sources of its own on the current context (the
// speech stream), from any thread: playsource plays a source and wakes the
// sleeping device; stopsource stops it at once, dropping what of it was sent
// but not yet heard. A sound that begins now should begin with
// startdelay_ms of silence, to follow the tones of a SOUND that just ended.
void playsource(unsigned int source);
void stopsource(unsigned int source);
double startdelay_ms();

// Default device: keeps a copy of every sample sent to the output while on,
// returned by takecapture(); for the tests and the benchmark.
void tap(bool on);
// Where a stretch of the capture begins (an index into it) and the
// steady-clock time (ns since the clock's epoch) at which that sample is due
// at the output device: when it was sent, plus what was queued before it.
struct tapmark {
  std::size_t sample = 0;
  std::int64_t due_ns = 0;
};
// takecapture() with the marks of the stretches sent since the last call.
std::vector<float> takecapture(std::vector<tapmark>& marks);
// The rate of the samples rendered or sent to the output (0 when closed).
int rate_hz();
// Default device: times the output ran dry while something played, and
// SOUNDs that came too late to follow the one before without a gap.
long underruns();
long latesounds();
// Default device, for the benchmark: the latency OpenAL reports for the
// output (AL_SOFT_source_latency), the queue the sound layer keeps in front
// of it, and how far ahead of the output a SOUND's wait ends (-1 without).
double outputlatency_ms();
double queue_ms();
double lead_ms();

}  // namespace sounddevice

// A named wave of the bank, with its own voice on the device.
// Its settings take effect when it starts.
class wave {
 public:
  const std::string& name() const { return name_; }
  int samplerate_hz() const { return samplerate_hz_; }
  int frames() const { return frames_; }

  void setlooped(bool looped);
  // Playback rate in samples per second; 0 or less plays at the lowest rate.
  void setrate(double rate_hz);
  // Hundredths of a decibel, clamped to -10000 (silent) .. 0 (full).
  void setvolume(int volume_cdb);
  void start();
  void stop();
  // Plays the wave once from its start and returns when it has ended.
  // While it sounds, the caller's thread waits in waituntil (given the
  // steady-clock time to return at), which may do other work meanwhile:
  // the UI thread answers its events there. Without it the thread sleeps.
  using waitfunction = std::function<void(std::chrono::steady_clock::time_point)>;
  void playonce(const waitfunction& waituntil = {});
  bool playing() const;

 private:
  friend struct wavebankstate;
  std::string name_;
  int samplerate_hz_ = 0;
  int frames_ = 0;
  unsigned int buffer_ = 0;
  unsigned int source_ = 0;
  double rate_hz_ = 0;
  float gain_ = 1;
  bool looped_ = false;
};

namespace wavebank {

// Loads the waves of a sounds.dat file onto the open device, replacing the
// bank. Throws std::runtime_error naming the file when it cannot be read or
// is damaged, or when no device is open; the old bank is gone either way.
void load(const std::string& path);
bool loaded();
// The wave of that name, nullptr when the bank has none.
wave* find(const std::string& name);
// Starts or stops these waves in one step of the mixer: they sound together.
void startall(const std::vector<wave*>& waves);
void stopall(const std::vector<wave*>& waves);

// On the default device's timeline: the waves sound together for
// duration_ms from where the last chord that ran its full time ended, when
// that is still ahead, else from a few tens of milliseconds ahead of the
// output; the device stops them on the sample. `until` is when the caller's
// wait should end: early enough that a chord started then follows this one
// without a gap.
std::uint64_t startchord(const std::vector<wave*>& waves, long duration_ms,
                         std::chrono::steady_clock::time_point& until);
// The wait for the chord is over: one that ran its full time ends as
// planned, one cut short stops at once.
void endchord(std::uint64_t chord, bool fulltime);
void clear();

}  // namespace wavebank
