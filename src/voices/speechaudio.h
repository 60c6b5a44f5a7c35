// Speech samples played on a streaming source of the application's sound
// device (the OpenAL context current in the process). Only the synthesis
// thread calls these; OpenAL Soft is thread-safe.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

class speechaudio {
 public:
  speechaudio() = default;
  speechaudio(const speechaudio&) = delete;
  speechaudio& operator=(const speechaudio&) = delete;
  ~speechaudio();

  // Queues 16-bit mono samples behind what is playing and keeps playback
  // going. Without a current context the samples are dropped: the speech
  // counts as played at once.
  void write(const short* samples, int count, int rate_hz);
  // Stops at once and drops everything queued.
  void reset();
  // Everything written has played (always true without a sound device).
  bool drained();
  // Milliseconds of written audio not yet played.
  int aheadms(int rate_hz);
  // Playback has moved past the first sample of the current run.
  bool audible();

 private:
  bool ready();
  void reclaim();
  void queue(const short* samples, int count, int rate_hz);

  void* context = nullptr;  // the context the source belongs to
  unsigned long opening = 0;  // and which opening of the sound device made it
  unsigned source = 0;
  std::vector<unsigned> freebuffers;
  std::deque<int> queuedcounts;  // samples in each queued buffer, oldest first
  long queuedsamples = 0;
  bool running = false;  // samples written since the last reset or drain
  bool heard = false;
};

// Moments of speech playback that the benchmark measures: the first samples
// of a run handed to the device, playback first seen past them, audio
// stopped by a reset.
enum class speechmoment { firstsample, audible, silenced };
// Called on the synthesis thread at each moment with speechclockns() of that
// moment; must return quickly. None is installed in the application.
using speechtracehook = void (*)(speechmoment moment, std::int64_t ns);
void setspeechtrace(speechtracehook hook);
std::int64_t speechclockns();
