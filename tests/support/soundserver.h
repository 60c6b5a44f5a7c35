// A sound server of our own for the tests and the benchmark, so that they
// hear the application the way a desktop user does: through a sound server,
// PulseAudio or PipeWire with its PulseAudio service (pipewire, wireplumber
// and pipewire-pulse, with a session bus of their own, as a desktop runs
// them). Its sink is a null sink named "cap" (48 kHz, mono), the default,
// whose monitor a recorder captures with parec; clients reach either server
// the same way, through PULSE_SERVER. Everything is started and stopped by
// process id; a user's own server is never touched.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace soundserver {

constexpr int rate_hz = 48000;

enum class kind { pulseaudio, pipewire };

// The server a run uses: PipeWire when ZELKRA_SOUND_SERVER is "pipewire",
// else PulseAudio. (A test program is run once for each by ctest.)
kind chosen();
// "PulseAudio" or "PipeWire", for messages.
const char* name(kind k);

// Starts the server with folder as its runtime folder (and HOME). On success
// sets PULSE_SERVER to its socket and returns its process id (PipeWire's
// PulseAudio service, with its companions held beside it); 0 when it did not
// start. Starting again with the same folder after stop() brings the same
// server back at the same socket. sessionmanagerlate_ms starts PipeWire's
// session manager that long after its PulseAudio service listens, as a
// loaded desktop may bring them up (PulseAudio has none: it is ignored there).
pid_t start(const std::string& folder, kind k = chosen(), int sessionmanagerlate_ms = 0);

// Kills the server (with its companions) at once, as a crash would, and
// reaps it.
void stop(pid_t& pid);

// How many times, so far, a playback stream ran out at the server because its
// client did not write in time (the server's log, kept in folder; a stretch
// of cycles that each found a stream empty counts once). The application only
// fills OpenAL's queue; OpenAL's own mixing thread writes to the server, on a
// 5 ms period, and the server holds 13 ms of it. So such an underrun means
// that thread, or the server, was held off its processor, or the server
// asked for more at once than the stream was allowed to hold.
long underruns(const std::string& folder);

// The sink's monitor recorded by parec into memory. The null sink renders in
// step with the steady clock, a stretch at a time; the first sample of each
// stretch arrives about when it is heard, which pins the recording to the
// clock within a millisecond or so.
class recorder {
 public:
  recorder() = default;
  recorder(const recorder&) = delete;
  recorder& operator=(const recorder&) = delete;
  ~recorder();

  // Starts parec and waits until samples flow (the monitor of an idle null
  // sink delivers its first block only after a second or two); false when
  // none came within 10 s.
  bool start();
  // Stops parec and returns every sample recorded, as -1..1.
  std::vector<float> stop();
  // Samples recorded so far.
  std::size_t size();
  // A copy of the samples recorded so far.
  std::vector<float> samples();
  // Steady-clock time (ns) at which sample n was heard.
  std::int64_t timeofsample(std::size_t n);
  // Index of the sample heard at steady-clock time t_ns (may be beyond the end).
  std::int64_t sampleattime(std::int64_t t_ns);
  // CPU time the recording has cost this process so far, in seconds: to
  // leave out of what the measured program costs.
  double cpuseconds();

 private:
  void read();
  std::int64_t originlocked();

  pid_t pid_ = 0;
  int fd_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::vector<float> samples_;
  // For the first sample of each burst of data: its arrival time less its
  // place in the recording.
  std::vector<std::int64_t> origins_;
  std::atomic<bool> ended_{false};
};

std::int64_t clockns();

}  // namespace soundserver
