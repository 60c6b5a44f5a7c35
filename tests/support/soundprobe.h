// Measurements on rendered samples, for the sound tests.
#pragma once
#include <vector>

namespace soundprobe {

// Frequency of a periodic signal from its rising zero crossings.
double frequency_hz(const std::vector<float>& x, int rate_hz);
double rms(const std::vector<float>& x);
double peak(const std::vector<float>& x);
// Energy of the signal at one frequency (Goertzel), per sample.
double power(const std::vector<float>& x, double f_hz, int rate_hz);

}  // namespace soundprobe
