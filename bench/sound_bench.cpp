// Sound timing and the idle device's CPU.
//
// Durations are measured on rendered samples. A thread renders the loopback
// device in step with the clock, one 64-frame update at 96 kHz at a time,
// as the default device's mixer does, while the UI thread runs SOUND for
// real: its timer, its event-loop wait, its start and stop of the waves. The
// audible duration of a SOUND is the run of samples above 1 % of the tone's
// peak, with dips shorter than a millisecond bridged (zero crossings, the
// seam between the steps of a sweep).
#include <sys/resource.h>

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "base/settings.h"
#include "bench.h"
#include "sound/sound.h"
#include "platform/sounddevice.h"
#include "platform/ui.h"

namespace {

constexpr int rate_hz = 96000;
constexpr int updateframes = 64;

class pacedrenderer {
 public:
  pacedrenderer() {
    thread_ = std::thread([this] {
      using namespace std::chrono;
      const auto t0 = steady_clock::now();
      for (long n = 1; !stop_; ++n) {
        std::this_thread::sleep_until(t0 + nanoseconds(n * updateframes * 1000000000LL / rate_hz));
        sounddevice::render(updateframes);
      }
    });
  }
  ~pacedrenderer() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::vector<double> soundruns_ms(const std::vector<float>& x, float threshold) {
  std::vector<double> runs;
  const long bridge = rate_hz / 1000;
  long start = -1, last = -1;
  for (long n = 0; n < static_cast<long>(x.size()); ++n) {
    if (std::abs(x[n]) < threshold) continue;
    if (start >= 0 && n - last > bridge) {
      runs.push_back(1000.0 * double(last + 1 - start) / rate_hz);
      start = -1;
    }
    if (start < 0) start = n;
    last = n;
  }
  if (start >= 0) runs.push_back(1000.0 * double(last + 1 - start) / rate_hz);
  return runs;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string fmt(const char* f, double a, double b = 0, double c = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

void durationrows(benchtable& table, const std::vector<double>& runs, std::size_t from, std::size_t count,
                  const char* what, double nominal_ms, double tolerance_ms) {
  std::vector<double> r(runs.begin() + static_cast<long>(from), runs.begin() + static_cast<long>(from + count));
  std::sort(r.begin(), r.end());
  double worst = 0;
  for (double v : r) worst = std::max(worst, std::abs(v - nominal_ms));
  table.push_back({what,
                   fmt("median %.2f ms, %.2f..%.2f ms", r[r.size() / 2], r.front(), r.back()) + " (" +
                       std::to_string(r.size()) + " runs)",
                   fmt("%.0f +- %.0f ms", nominal_ms, tolerance_ms), worst <= tolerance_ms});
}

// Share of a core the process uses while it waits in the event loop.
double idlecpu_percent(int ms) {
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = cpuseconds();
  bool waiting = true;
  QTimer::singleShot(ms, [&] { waiting = false; });
  waitwhile(waiting);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return 100.0 * (cpuseconds() - c0) / wall;
}

}  // namespace

void benchsound(benchtable& table) {
  const bool sounds = settingsstate.zelkrasounds;
  const int volume = settingsstate.sndvolume;
  QTimer* const timer = soundstate.soundtimer;
  settingsstate.zelkrasounds = true;
  settingsstate.sndvolume = 0;
  soundstate.soundtimer = nullptr;
  const std::string bank = benchbindir() + "/sounds.dat";

  try {
    sounddevice::openloopback(rate_hz);
    wavebank::load(bank);
    std::vector<float> heard;
    {
      pacedrenderer renderer;
      pause_ms(20);
      for (int i = 0; i < 15; ++i) {
        playtones({1000}, 10, 1);
        pause_ms(30);
      }
      for (int i = 0; i < 10; ++i) {
        playtones({1000}, 100, 1);
        pause_ms(30);
      }
      for (int i = 0; i < 5; ++i) {
        for (int f = 1600; f >= 600; f -= 50) playtones({double(f)}, 10, 1);
        pause_ms(30);
      }
      pause_ms(20);
    }
    heard = sounddevice::takecapture();
    const double peak = 0.22;  // of the set-1 tones at full volume
    auto runs = soundruns_ms(heard, 0.01f * peak);
    if (runs.size() != 30) throw std::runtime_error("found " + std::to_string(runs.size()) + " sounds, not 30");
    durationrows(table, runs, 0, 15, "SOUND 10 ms: audible duration", 10, 1);
    durationrows(table, runs, 15, 10, "SOUND 100 ms: audible duration", 100, 1);
    durationrows(table, runs, 25, 5, "falling sweep 1600..600 Hz, 21 x 10 ms", 210, 2);
  } catch (const std::exception& e) {
    table.push_back({"SOUND durations", std::string("failed: ") + e.what(), "", false});
  }
  sounddevice::close();

  try {
    sounddevice::open();
    wavebank::load(bank);
    playtones({1000}, 10, 1);
    // The device goes to sleep a second after the last sound.
    idlecpu_percent(1500);
    const double asleep_percent = idlecpu_percent(3000);
    const bool slept = sounddevice::sleeping();
    table.push_back({"open idle device (asleep), CPU over 3 s", percentofcore(asleep_percent),
                     "<= 0.5 %", slept && asleep_percent <= 0.5});
    sounddevice::hold();
    table.push_back({"open idle device held awake (mixing silence), CPU over 3 s",
                     percentofcore(idlecpu_percent(3000)), "", true});
    sounddevice::release();
  } catch (const std::exception& e) {
    table.push_back({"open idle device", std::string("failed: ") + e.what(), "<= 0.5 %", false});
  }
  sounddevice::close();

  settingsstate.zelkrasounds = sounds;
  settingsstate.sndvolume = volume;
  soundstate.soundtimer = timer;
}
