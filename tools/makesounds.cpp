// Makes sounds.dat, the wave bank of the device's tones, beep and clicks.
//
//   snd<k><s>  tone k = 1..4 of wave set s = 0..9: one period in 64 samples,
//              looped by SOUND at 64 samples per second per hertz. Set 1 is a
//              sine, set 3 a hollow reed (odd harmonics), set 5 a bright
//              buzz (all harmonics); the others are mild blends. The four
//              tones of a set are alike: each needs its own wave so that a
//              chord can play them together.
//   beep       a short soft two-partial beep.
//   click1..16 short clicks, each a decaying ring at its own pitch with its
//              own share of noise, low to high, so each is recognisable.
//
// Usage: makesounds <output file>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "formats/wavefile.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr std::uint32_t tonerate_hz = 64000;  // a period of 64 samples is 1000 Hz at this rate
constexpr std::uint32_t effectrate_hz = 44100;
// Four tones may sound at once: each stays below a quarter of full scale.
constexpr double tonepeak = 0.22;

std::int16_t pcm(double x) {
  x = std::clamp(x, -1.0, 1.0);
  return static_cast<std::int16_t>(std::lround(x * 32767.0));
}

// Harmonic weights (1st, 2nd, ...) of each wave set.
std::vector<double> harmonics(int set) {
  switch (set) {
    case 1: return {1.0};
    case 3: return {1.0, 0, 1.0 / 3, 0, 1.0 / 5, 0, 1.0 / 7, 0, 1.0 / 9};
    case 5: return {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5, 1.0 / 6, 1.0 / 7, 1.0 / 8};
    case 0: return {1.0, 0.15};
    case 2: return {1.0, 0, 0.12};
    case 4: return {1.0, 0.25, 0.1};
    case 6: return {1.0, 0.1, 0.2};
    case 7: return {1.0, 0, 0, 0.1};
    case 8: return {1.0, 0.3};
    default: return {1.0, 0.05, 0.05, 0.05};
  }
}

std::vector<std::int16_t> period(int set) {
  std::vector<double> h = harmonics(set);
  std::vector<double> x(64, 0.0);
  for (int n = 0; n < 64; ++n)
    for (std::size_t k = 0; k < h.size(); ++k) x[n] += h[k] * std::sin(2 * pi * double(k + 1) * n / 64);
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  std::vector<std::int16_t> out;
  for (double v : x) out.push_back(pcm(v / peak * tonepeak));
  return out;
}

std::vector<std::int16_t> beep() {
  const double length_s = 0.12, attack_s = 0.006, release_s = 0.03;
  auto frames = static_cast<int>(length_s * effectrate_hz);
  std::vector<std::int16_t> out;
  for (int n = 0; n < frames; ++n) {
    double t = double(n) / effectrate_hz;
    double env = std::min({1.0, t / attack_s, (length_s - t) / release_s});
    double x = std::sin(2 * pi * 880 * t) + 0.25 * std::sin(2 * pi * 1760 * t);
    out.push_back(pcm(0.45 * env * x / 1.25));
  }
  return out;
}

// Click i of 16: ring pitch from 400 Hz up by a factor 1.2 a step (over three
// semitones apart), decaying faster the higher it is.
std::vector<std::int16_t> click(int i) {
  const double ring_hz = 400 * std::pow(1.2, i - 1);
  const double decay_s = 0.004 / std::sqrt(ring_hz / 400) + 0.001;
  const double noise = 0.1 + 0.04 * ((i * 7) % 5);
  const int frames = static_cast<int>(effectrate_hz * (0.008 + 0.0005 * i));
  std::uint32_t seed = 12345u + 977u * static_cast<std::uint32_t>(i);
  std::vector<std::int16_t> out;
  for (int n = 0; n < frames; ++n) {
    double t = double(n) / effectrate_hz;
    seed = seed * 1664525u + 1013904223u;
    double white = double(seed >> 8) / double(1u << 24) * 2 - 1;
    double env = std::exp(-t / decay_s) * std::min(1.0, n / 8.0);
    double tail = std::min(1.0, double(frames - n) / 32);
    out.push_back(pcm(0.6 * env * tail * ((1 - noise) * std::sin(2 * pi * ring_hz * t) + noise * white)));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  std::vector<wavedata> waves;
  for (int set = 0; set <= 9; ++set)
    for (int tone = 1; tone <= 4; ++tone)
      waves.push_back({"snd" + std::to_string(tone) + std::to_string(set), tonerate_hz, period(set)});
  waves.push_back({"beep", effectrate_hz, beep()});
  for (int i = 1; i <= 16; ++i) waves.push_back({"click" + std::to_string(i), effectrate_hz, click(i)});

  std::string bytes = formatwavebank(waves);
  std::string temp = std::string(argv[1]) + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "cannot rename %s\n", temp.c_str());
    return 1;
  }
  return 0;
}
