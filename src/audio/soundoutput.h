// The real-time path from the application's mixing device to the speakers,
// for the sound device layer only (sounddevice.cpp).
//
// The waves and the speech stream play on an OpenAL loopback device, the
// mixer, which nothing renders but a thread of ours. That thread renders the
// mixer in short blocks into one streaming source on the default output
// device (a sound server, ALSA, or OpenAL's null output), so:
// - tone boundaries are samples of the mixer's own timeline: a chord starts
//   and stops between two blocks exactly where it was planned, however late
//   the UI thread wakes;
// - the output device's period and our queue are chosen for a sound server,
//   which the mixing itself does not care about;
// - when the output device goes away (a sound server killed or restarted),
//   the mixer and every source on it stay; the thread renders in step with
//   the clock meanwhile, so waits still end, and opens the output again.
#pragma once
#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "audio/sounddevice.h"

namespace soundoutput {

using clock = std::chrono::steady_clock;

// One source of a planned chord with the settings it starts with.
struct voiceplan {
  ALuint source = 0;
  float pitch = 1;
  float gain = 1;
  bool looped = false;
};

// Opens the default output device and the mixer at the output's rate, makes
// the mixer's context current and starts the thread. Throws
// std::runtime_error when no output device opens.
void start(ALCdevice*& mixer, ALCcontext*& mixercontext);
// Stops the thread and closes the output device (not the mixer).
void stop();

// Plans a chord: its voices start together where the last chord that ran
// its full time ends, when that lies ahead, or else a margin ahead of the
// output (its two periods and the UI thread's lateness), and stop together
// duration_ms later (never, for a negative duration). Returns its id;
// `until` is when the caller's wait should end so that a chord planned right
// then can still follow this one without a gap: as much ahead of the chord's
// end as a chord that follows none starts ahead of now, so a SOUND on its
// own waits its duration.
std::uint64_t planchord(const std::vector<voiceplan>& voices, long duration_ms, clock::time_point& until);
// The caller's wait for a chord is over. A chord that ran its full time ends
// where it was planned and later sounds start after it; one ended early
// stops at once, with what of it was already sent to the output.
void endchord(std::uint64_t id, bool fulltime);
// A chord not yet started, or still to be stopped.
bool planned(std::uint64_t id);
// Plans one wave played from its start, once, at the next free sample after
// the last full-time chord.
std::uint64_t planonce(const voiceplan& voice);

// A source of the mixer's context (the speech stream) starts playing and
// wakes the output; stopsource stops it at once and drops what of it was
// not yet heard. startdelay_ms is how much later than now a sound started
// now should begin, so as to follow the tones of the SOUND that just ended.
void playsource(ALuint source);
void stopsource(ALuint source);
double startdelay_ms();

// Keeps the output running (mixing silence) while held.
void hold();
void release();
// The output device is paused: nothing has played for a while.
bool sleeping();
// Whether an output device is open now (false while a lost one is awaited).
bool connected();

// Keeps a copy of every sample sent to the output device while on, for the
// tests and the benchmark; take() returns and clears it, and the marks.
void tap(bool on);
std::vector<float> take(std::vector<sounddevice::tapmark>* marks = nullptr);

// Times the output ran dry while something played, since start.
long underruns();
// Chords planned too late to follow the chord before them without a gap.
long latechords();
// For the benchmark: the output device's own latency as OpenAL reports it
// for our stream (-1 without an output); our queue in front of it; how far
// ahead of the output a SOUND after silence starts (while the output sleeps).
double outputlatency_ms();
int rate_hz();
double queue_ms();
double lead_ms();

}  // namespace soundoutput
