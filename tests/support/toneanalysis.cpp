/*
 * Finds sounds and tones in samples by timing rising zero crossings. sounds() cuts the recording
 * into loud runs; for each, periods() measures the cycles and tonesof() groups them by pitch,
 * adding tones and breaks to that run's sound. unexplained() works apart from this path, comparing
 * two recordings sample by sample after onset() has found where each begins. Nothing is kept
 * between calls.
 */
#include "support/toneanalysis.h"

#include <algorithm>
#include <cmath>

namespace toneanalysis {

namespace {

// A stretch between two rising zero crossings.
struct period {
  double from = 0, to = 0;  // samples, interpolated
  float amplitude = 0;
  double frequency(int rate_hz) const { return rate_hz / (to - from); }
};

bool near(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance * std::max(a, b); }

std::vector<period> periods(const std::vector<float>& x, long first, long last) {
  std::vector<period> out;
  double previous = -1;
  float amplitude = 0;
  for (long n = first + 1; n <= last; ++n) {
    amplitude = std::max(amplitude, std::abs(x[n]));
    if (x[n - 1] < 0 && x[n] >= 0) {
      // The crossing is placed on the straight line between the two samples: -0.25 then 0.75 puts
      // it a quarter of a sample after n - 1. What precedes the first crossing or follows the last
      // makes no period.
      double t = double(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
      if (previous >= 0) out.push_back({previous, t, amplitude});
      previous = t;
      amplitude = 0;
    }
  }
  return out;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Splits a run's periods into tones of steady pitch and counts the periods
// that fit none.
void tonesof(sound& s, const std::vector<period>& ps, long first, long last, int rate_hz) {
  const double ms = 1000.0 / rate_hz;
  struct group {
    std::size_t begin, end;  // periods [begin, end)
    double frequency;
  };
  std::vector<group> groups;
  for (std::size_t i = 0; i < ps.size();) {
    // Each period is compared with the group's first, not with its neighbour, so a slow drift in
    // pitch cannot stretch a group without limit.
    std::size_t j = i + 1;
    while (j < ps.size() && near(ps[j].frequency(rate_hz), ps[i].frequency(rate_hz), 0.02)) ++j;
    std::vector<double> f;
    for (std::size_t k = i; k < j; ++k) f.push_back(ps[k].frequency(rate_hz));
    groups.push_back({i, j, median(f)});
    i = j;
  }
  // A tone is a group of at least three periods; a shorter group between two
  // tones is their seam when one period long, and a break otherwise.
  std::vector<group> tones;
  for (const auto& g : groups)
    if (g.end - g.begin >= 3) {
      // The same pitch again after a short group is one tone interrupted: the periods between
      // count as breaks. So neighbouring tones differ in pitch, and f1 - f2 below is not zero.
      if (!tones.empty() && near(tones.back().frequency, g.frequency, 0.02) ) {
        s.breaks += int(g.begin - tones.back().end);
        tones.back().end = g.end;
      } else {
        tones.push_back(g);
      }
    }
  if (tones.empty()) {
    s.breaks += int(ps.size());
    return;
  }
  s.breaks += int(tones.front().begin) + int(ps.size() - tones.back().end);
  for (std::size_t t = 0; t < tones.size(); ++t) {
    const auto& g = tones[t];
    tone out;
    out.frequency_hz = g.frequency;
    if (t == 0) {
      out.start_ms = first * ms;
    } else {
      const auto& before = tones[t - 1];
      const std::size_t seam = g.begin - before.end;
      if (seam > 1) s.breaks += int(seam);
      if (seam == 1) {
        // The period across the seam holds a phase of one cycle, partly at
        // each pitch: (b - from) * f1 + (to - b) * f2 = rate.
        const period& p = ps[before.end];
        const double f1 = before.frequency, f2 = g.frequency;
        // At 48000 Hz, with f1 = 1000, f2 = 500 and a period from 0 to 72, b = (48000 - 36000) /
        // 500 = 24: half a cycle at each pitch.
        double b = (rate_hz - p.to * f2 + p.from * f1) / (f1 - f2);
        b = std::clamp(b, p.from, p.to);
        s.tones.back().end_ms = b * ms;
        out.start_ms = b * ms;
      } else {
        const double b = ps[g.begin].from;
        s.tones.back().end_ms = ps[before.end - 1].to * ms;
        out.start_ms = b * ms;
      }
    }
    // The 0 stands only until the next pass sets this tone's end at the boundary.
    out.end_ms = (t + 1 == tones.size()) ? (last + 1) * ms : 0;
    s.tones.push_back(out);
    // Amplitude dips inside the tone.
    std::vector<double> amplitudes;
    for (std::size_t k = g.begin; k < g.end; ++k) amplitudes.push_back(ps[k].amplitude);
    const double typical = median(amplitudes);
    for (std::size_t k = g.begin; k < g.end; ++k)
      if (ps[k].amplitude < 0.5 * typical) ++s.breaks;
  }
}

}  // namespace

float peak(const std::vector<float>& x) {
  float p = 0;
  for (float v : x) p = std::max(p, std::abs(v));
  return p;
}

long onset(const std::vector<float>& x, float threshold, long from) {
  for (long n = std::max(0L, from); n < long(x.size()); ++n)
    if (std::abs(x[n]) >= threshold) return n;
  return -1;
}

double unexplained(const std::vector<float>& sent, const std::vector<float>& heard, float threshold) {
  const long s0 = onset(sent, threshold);
  const long h0 = onset(heard, threshold);
  if (s0 < 0 || h0 < 0) return 1;
  long s1 = long(sent.size());
  while (s1 > s0 && std::abs(sent[s1 - 1]) < threshold) --s1;
  double best = 1;
  for (long lag = -64; lag <= 64; ++lag) {
    double st = 0, tt = 0, hh = 0;
    for (long n = s0; n < s1; ++n) {
      const long m = h0 + lag + (n - s0);
      const double h = (m >= 0 && m < long(heard.size())) ? heard[m] : 0.0;
      st += sent[n] * h;
      tt += double(sent[n]) * sent[n];
      hh += h * h;
    }
    // st / tt is the gain that fits best, and st * st / tt the energy it explains. Sent {1, 1} and
    // heard {0.5, 0.5} leave 0 at the right lag; heard {1, 0} leaves (1 - 0.5) / 1 = 0.5.
    if (tt <= 0 || hh <= 0) continue;
    best = std::min(best, (hh - st * st / tt) / hh);
  }
  return std::max(0.0, best);
}

std::vector<sound> sounds(const std::vector<float>& x, int rate_hz, float threshold, double bridge_ms) {
  std::vector<sound> out;
  const long bridge = long(bridge_ms * rate_hz / 1000);
  const double ms = 1000.0 / rate_hz;
  long start = -1, last = -1;
  auto finish = [&] {
    sound s;
    s.start_ms = start * ms;
    s.end_ms = (last + 1) * ms;
    tonesof(s, periods(x, start, last), start, last, rate_hz);
    out.push_back(s);
  };
  for (long n = 0; n < long(x.size()); ++n) {
    if (std::abs(x[n]) < threshold) continue;
    // A wave falls below the threshold around its own zero crossings, so short gaps must not end a
    // run. With 3 ms at 48000 Hz, bridge is 144: a loud sample 144 after the last continues the
    // run, one 145 after starts another.
    if (start >= 0 && n - last > bridge) {
      finish();
      start = -1;
    }
    if (start < 0) start = n;
    last = n;
  }
  if (start >= 0) finish();
  return out;
}

}  // namespace toneanalysis
