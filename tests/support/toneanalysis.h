// What a recording of SOUNDs holds: where each sound starts and ends, the
// steady tones it is made of, and anything that does not belong inside a
// tone (a dip, a click, a foreign pitch). For the tests and the benchmark,
// on recordings made through a sound server or rendered in memory.
#pragma once
#include <vector>

namespace toneanalysis {

struct tone {
  double start_ms = 0;  // from the start of the recording
  double end_ms = 0;
  double frequency_hz = 0;
  double length_ms() const { return end_ms - start_ms; }
};

struct sound {
  double start_ms = 0;
  double end_ms = 0;
  std::vector<tone> tones;  // in order; adjacent ones differ in pitch
  // Periods inside the sound that belong to no tone: a pitch of their own,
  // or an amplitude far below their tone's (a click, a drop-out).
  int breaks = 0;
  double length_ms() const { return end_ms - start_ms; }
};

// The sounds of a recording: runs of samples above threshold (absolute),
// where quiet stretches shorter than bridge_ms are part of the run. Each run
// is split into tones of steady pitch from its rising zero crossings; a
// boundary between two tones is placed within the period that holds it,
// assuming the phase runs on across it (as the sound layer retunes a wave).
std::vector<sound> sounds(const std::vector<float>& x, int rate_hz, float threshold, double bridge_ms = 3);

// How much of a heard sound is not what was sent: the share of the heard
// energy left once the sent samples, aligned on their onsets (searched
// within 64 samples) and scaled by one gain, are taken away. 0 when the way
// to the listener dropped, doubled and inserted nothing; 1 when nothing was
// heard or sent. threshold finds the onsets and the end of the sent sound.
double unexplained(const std::vector<float>& sent, const std::vector<float>& heard, float threshold);

// The loudest sample's magnitude.
float peak(const std::vector<float>& x);

// The first sample from `from` above threshold, or -1.
long onset(const std::vector<float>& x, float threshold, long from = 0);

}  // namespace toneanalysis
