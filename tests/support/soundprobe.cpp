/*
 * Measures pitch, level and the energy at one frequency by plain arithmetic on samples held in
 * memory.
 */
#include "support/soundprobe.h"

#include <cmath>
#include <numbers>

namespace soundprobe {

double frequency_hz(const std::vector<float>& x, int rate_hz) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t n = 1; n < x.size(); ++n)
    if (x[n - 1] < 0 && x[n] >= 0) {
      // A straight line between the two samples places the crossing: -1 then 3 puts it 0.25 after
      // the first.
      double t = double(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  if (crossings < 2) return 0;
  // Eleven crossings span ten periods: 480 samples apart from first to last at 48000 Hz, that is
  // 1000 Hz.
  return (crossings - 1) * rate_hz / (last - first);
}

double rms(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += double(v) * v;
  return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

double peak(const std::vector<float>& x) {
  double p = 0;
  for (float v : x) p = std::max(p, double(std::abs(v)));
  return p;
}

double power(const std::vector<float>& x, double f_hz, int rate_hz) {
  const double w = 2 * std::numbers::pi * f_hz / rate_hz, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Dividing by the length squared makes a long sine at f_hz give about a quarter of its amplitude
  // squared, whatever its length.
  return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(x.size() * x.size());
}

}  // namespace soundprobe
