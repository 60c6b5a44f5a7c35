// The sound device and its wave bank, over OpenAL Soft. Nothing outside
// src/platform includes an OpenAL header; this is the whole interface.
//
// One device at a time: either the default output device, or for tests and
// the benchmark a loopback device rendered into memory on request.
#pragma once
#include <string>
#include <vector>

namespace sounddevice {

// Opens the default output device with a short mixing update (64 frames at
// 96 kHz, 0.67 ms) so that short tones are not stretched to the update, and
// makes its context current, so platform code may add its own sources to it.
// Must be the process's first OpenAL call for the update to apply. Throws
// std::runtime_error when there is no device.
void open();

// Opens an in-memory device (mono float samples at rate_hz) in place of the
// default one; nothing plays until render() is called.
void openloopback(int rate_hz);

bool isopen();
bool isloopback();

// Frees the wave bank, the context and the device.
void close();

// Loopback only: mixes the next frames, appends them to the capture and
// returns them. May run on another thread than the one that plays waves.
std::vector<float> render(int frames);
// Loopback only: everything rendered since the last call.
std::vector<float> takecapture();

// The default device sleeps (its mixer paused) once no source of its context
// has played for a second, since mixing every 0.67 ms costs a few percent of
// a core even in silence. Code that plays sources of its own on the device
// calls hold() before it starts playing and release() once it has drained
// or been stopped; both may be called from any thread. A source started on
// the sleeping device without hold() is noticed within 50 ms.
void hold();
void release();
bool sleeping();

}  // namespace sounddevice

// A named wave of the bank, with its own voice on the device.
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
  void playonce();
  bool playing() const;

 private:
  friend struct wavebankstate;
  std::string name_;
  int samplerate_hz_ = 0;
  int frames_ = 0;
  unsigned int buffer_ = 0;
  unsigned int source_ = 0;
  double rate_hz_ = 0;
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
void clear();

}  // namespace wavebank
