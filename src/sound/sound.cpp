#include "sound/sound.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include "base/paths.h"
#include "base/settings.h"
#include "base/texts.h"
#include "modulestate/modulestate.h"
#include "audio/sounddevice.h"
#include "ui/ui.h"

soundstatetype soundstate;

namespace {

const bool registered = registerreset([] { soundstate.reset(); });

using clock_type = std::chrono::steady_clock;

constexpr auto chaingap = std::chrono::milliseconds(2);

// Truncation toward zero that stays defined for any double (NaN gives 0).
long long truncated(double x, double lo, double hi) {
  if (std::isnan(x)) return 0;
  return static_cast<long long>(std::trunc(std::clamp(x, lo, hi)));
}

// Without a device or a bank (their failure was reported at start-up) the
// sounds are silent rather than an error in every statement of the game.
bool soundobjectsready() { return sounddevice::isopen() && wavebank::loaded(); }

wave* needwave(const std::string& name) {
  wave* w = wavebank::find(name);
  if (!w) throw std::runtime_error("Wave '" + name + "' not found");
  return w;
}

}  // namespace

// The timer outlives the resets: the main window that shows it as its Timer
// may be older than the latest reset.
void soundstatetype::reset() {
  QTimer* const timer = soundtimer;
  *this = soundstatetype{};
  soundtimer = timer;
  if (timer) timer->stop();
}

namespace {

// The timer itself, which only SOUND starts and stops.
QTimer* timer() {
  if (!soundstate.soundtimer) {
    soundstate.soundtimer = new QTimer();
    soundstate.soundtimer->setObjectName("Timer");
    soundstate.soundtimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(soundstate.soundtimer, &QTimer::timeout, [] { TimerTimer(); });
  }
  return soundstate.soundtimer;
}

}  // namespace

const QTimer* soundtimer() { return timer(); }

void endsoundwait() {
  if (soundstate.soundwaiting) TimerTimer();
}

void forgetlastsound() {
  soundstate.lastsoundset = 1;
  soundstate.lastsoundduration = 1;
}

void playtones(const std::vector<double>& tones, double duration, double waveset) {
  if (!settingsstate.zelkrasounds) return;
  if (waveset > 9) waveset = soundstate.lastsoundset;
  if (!(duration >= 0)) duration = soundstate.lastsoundduration;
  const long long set = truncated(waveset, -1e6, 9);
  const auto duration_ms = static_cast<std::int32_t>(truncated(duration, 0, std::numeric_limits<std::int32_t>::max()));
  soundstate.lastsoundset = static_cast<std::uint8_t>(set);
  soundstate.lastsoundduration = duration_ms;

  std::vector<long long> frequencies;
  for (double tone : tones) {
    const long long f = truncated(tone, -1e9, 1e9);
    frequencies.push_back(f == 0 ? 2 : f);
  }
  if (soundstate.trace) {
    std::string played = "tones";
    for (long long f : frequencies) played += " " + std::to_string(f);
    soundstate.trace(played + " for " + std::to_string(duration_ms) + " ms, set " + std::to_string(set));
  }
  // Every wave is found before any starts: a missing one starts nothing.
  std::vector<wave*> chord;
  if (soundobjectsready()) {
    for (std::size_t k = 1; k <= frequencies.size(); ++k) {
      wave* w = needwave("snd" + std::to_string(k) + std::to_string(set));
      w->setlooped(true);
      w->setrate(static_cast<double>(frequencies[k - 1]) * 64);
      w->setvolume(settingsstate.sndvolume);
      chord.push_back(w);
    }
  }

  soundstate.soundwaiting = true;
  const auto now = clock_type::now();
  clock_type::time_point end;
  std::uint64_t planned = 0;
  if (sounddevice::timeline()) {
    // The device stops the chord on its own sample; the wait ends a little
    // ahead of that, so that a SOUND right after it starts where it ends.
    planned = wavebank::startchord(chord, duration_ms, end);
  } else {
    wavebank::startall(chord);
    // A SOUND that follows the full end of the previous one at once is timed
    // from that end, not from now: otherwise the timer's lateness (about a
    // tenth of a millisecond each) adds up over a run of short tones.
    auto begin = now;
    if (soundstate.chainvalid && now - soundstate.chainend < chaingap && soundstate.chainend - now < chaingap)
      begin = std::max(soundstate.chainend, now - std::chrono::milliseconds(1));  // at most 1 ms shorter
    end = begin + std::chrono::milliseconds(duration_ms);
  }
  const auto left_us = std::chrono::duration_cast<std::chrono::microseconds>(end - now).count();
  const int interval_ms = static_cast<int>(std::max<long long>(0, (left_us + 500) / 1000));

  QTimer* soundwait = timer();
  soundwait->setTimerType(Qt::PreciseTimer);
  soundwait->setInterval(interval_ms);
  soundwait->start();
  // A key (or another SOUND's timer) that ends the wait early silences the
  // chord at once; the timer lets it end where it was planned.
  auto finish = [&] {
    const bool fulltime = clock_type::now() + std::chrono::milliseconds(1) >= end;
    if (planned)
      wavebank::endchord(planned, fulltime);
    else
      wavebank::stopall(chord);
    return fulltime;
  };
  try {
    waitwhile(soundstate.soundwaiting);
  } catch (...) {
    finish();
    throw;
  }
  soundstate.chainvalid = finish() && !planned;
  soundstate.chainend = end;
}

namespace {

// A beep or a click sounds to its end before the caller goes on, as the
// notetaker's did; meanwhile every way out is answered and keys wait.
void playwholewave(wave* w) {
  w->playonce([](std::chrono::steady_clock::time_point until) { waitholdinginput(until); });
}

}  // namespace

void playbeep() {
  if (!settingsstate.zelkrasounds) return;
  if (soundstate.trace) soundstate.trace("beep");
  if (!soundobjectsready()) return;
  wave* w = needwave("beep");
  w->setvolume(settingsstate.sndvolume);
  playwholewave(w);
}

void playclick(double n) {
  if (!settingsstate.zelkrasounds) return;
  const long long number = truncated(n, -1e15, 1e15);
  if (soundstate.trace) soundstate.trace("click " + std::to_string(number));
  if (!soundobjectsready()) return;
  wave* w = needwave("click" + std::to_string(number));
  w->setvolume(settingsstate.sndvolume);
  playwholewave(w);
}

void opensounddevice() { sounddevice::open(); }

void loadwavebank() {
  const std::string file = datafile("sounds.dat");
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    showmessage(loadtext(txt::cannotfindfile) + " " + file);
    endatonce();
  }
  wavebank::load(file);
}

void freesoundobjects() {
  try {
    wavebank::clear();
    sounddevice::close();
  } catch (...) {
  }
}

void TimerTimer() {
  soundstate.soundwaiting = false;
  if (soundstate.soundtimer) soundstate.soundtimer->stop();
}
