// The wave bank file: what the maker writes reads back, and damaged files
// are refused with a clear error, never read past their end.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <set>

#include "formats/wavefile.h"
#include "support/testsupport.h"

namespace {

// The two waves differ in name length, rate and sample count, and the first holds both 16-bit
// extremes, so a swapped field, a lost sign or a wrong stride shows up. Each call builds an equal
// bank afresh.
std::vector<wavedata> smallbank() {
  return {{"snd11", 64000, {0, 1000, -1000, 32767, -32768}}, {"click2", 44100, {7, -7, 3}}};
}

// Raw field writers, for files the writer would never make.
struct raw {
  std::string bytes;
  raw& str(std::string_view s) {
    bytes += s;
    return *this;
  }
  raw& u8(int v) {
    // Only the low byte is kept, so 200 is written as the single byte 0xC8.
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  raw& u32(std::uint32_t v) {
    // Lowest byte first: 8000 is 0x1F40 and becomes 40 1F 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  // One record is a length byte, the name, the rate, the frame count and then two bytes per frame.
  // The filler makes each sample 0x0101, or 257.
  raw& wave(std::string_view name, std::uint32_t rate, std::uint32_t frames, int namelen = -1) {
    u8(namelen < 0 ? static_cast<int>(name.size()) : namelen).str(name).u32(rate).u32(frames);
    bytes.append(std::size_t(frames) * 2, '\1');
    return *this;
  }
  std::string sealed() const {
    // The checksum goes onto a copy, so it covers exactly the bytes gathered so far and this
    // object stays unsealed.
    raw r{bytes};
    r.u32(crc32of(bytes));
    return r.bytes;
  }
};

// The count is written as given and need not match the waves that follow; several cases below
// depend on that. The chain ends in a reference to a temporary, so returning by value is what
// keeps the bytes alive.
raw header(std::uint32_t count) { return raw{}.str("ZWAVBNK1").u32(count); }

}  // namespace

TEST(WaveFile, WhatIsWrittenReadsBack) {
  auto waves = parsewavebank(formatwavebank(smallbank()));
  // An assertion that stops the test, because the lines below index both waves.
  ASSERT_EQ(waves.size(), 2u);
  EXPECT_EQ(waves[0].name, "snd11");
  EXPECT_EQ(waves[0].rate_hz, 64000u);
  EXPECT_EQ(waves[0].samples, smallbank()[0].samples);
  EXPECT_EQ(waves[1].name, "click2");
  EXPECT_EQ(waves[1].samples, smallbank()[1].samples);
}

TEST(WaveFile, EveryTruncationIsRefused) {
  std::string file = formatwavebank(smallbank());
  // The cuts run from the empty file to one byte short of the whole. The last few lose only part
  // of the checksum.
  for (std::size_t n = 0; n < file.size(); ++n)
    EXPECT_THROW(parsewavebank(std::string_view(file).substr(0, n)), std::runtime_error) << "cut to " << n;
}

TEST(WaveFile, EveryDamagedByteIsRefused) {
  std::string file = formatwavebank(smallbank());
  for (std::size_t i = 0; i < file.size(); ++i) {
    std::string bad = file;
    // XOR with a nonzero value changes the byte whatever it was: 'Z', 0x5A, becomes 0x7E. Each
    // round starts from a fresh copy, so exactly one byte is wrong.
    bad[i] = static_cast<char>(bad[i] ^ 0x24);
    EXPECT_THROW(parsewavebank(bad), std::runtime_error) << "byte " << i;
  }
}

// Files with a correct checksum whose fields break the limits.
TEST(WaveFile, FieldsOutsideTheirLimitsAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    // A fragment that must occur somewhere in the error text, which shows that the file was
    // refused for the intended reason.
    const char* message;
  };
  // Each row has one fault. A frame count of 4194304 must get past the length check and fail as
  // truncated, while 4194305 is refused for the length itself. Those rows write their fields by
  // hand, since wave() would append over 8 million sample bytes. The stray byte is added after
  // sealing, so it lies behind the checksum.
  const Case cases[] = {
      {"wrong mark", raw{}.str("ZWAVBNK2").u32(1).wave("a", 8000, 1).sealed(), "file mark"},
      {"no waves", header(0).sealed(), "wave count 0"},
      {"too many waves", header(1025).wave("a", 8000, 1).sealed(), "wave count 1025"},
      {"count beyond the waves", header(2).wave("a", 8000, 1).sealed(), "wave 2 of 2"},
      {"empty name", header(1).wave("", 8000, 1).sealed(), "bad name"},
      {"name too long", header(1).wave(std::string(32, 'a'), 8000, 1).sealed(), "bad name"},
      {"name with a dash", header(1).wave("snd-1", 8000, 1).sealed(), "bad name"},
      {"name length beyond the file", header(1).u8(200).str("ab").sealed(), "truncated"},
      {"same name twice", header(2).wave("beep", 8000, 1).wave("beep", 8000, 1).sealed(), "duplicate"},
      {"rate too low", header(1).wave("a", 999, 1).sealed(), "sample rate 999"},
      {"rate too high", header(1).wave("a", 192001, 1).sealed(), "sample rate 192001"},
      {"no samples", header(1).wave("a", 8000, 0).sealed(), "length 0"},
      {"too many samples", header(1).u8(1).str("a").u32(8000).u32(4194305).sealed(), "length 4194305"},
      {"samples beyond the file", header(1).u8(1).str("a").u32(8000).u32(4194304).str("xy").sealed(),
       "truncated"},
      {"stray byte at the end", header(1).wave("a", 8000, 1).sealed() + "x", "stray"},
  };
  for (const auto& c : cases) {
    try {
      parsewavebank(c.bytes);
      // A file that is accepted by mistake is recorded as a failure and the remaining rows still
      // run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// The writer reports a bad argument as std::invalid_argument, which is a logic error and not a
// std::runtime_error, so a handler for the reader's errors does not catch it.
TEST(WaveFile, WriterRefusesWhatTheReaderWould) {
  EXPECT_THROW(formatwavebank({{"a", 8000, {1}}, {"a", 8000, {1}}}), std::invalid_argument);
  EXPECT_THROW(formatwavebank({{"a b", 8000, {1}}}), std::invalid_argument);
  EXPECT_THROW(formatwavebank({{"a", 500, {1}}}), std::invalid_argument);
  EXPECT_THROW(formatwavebank({{"a", 8000, {}}}), std::invalid_argument);
}

// The bank the build made.
class BuiltBank : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keyed by name, so two waves of the same name would collapse into one entry and the total
    // checked below would come out short.
    for (auto& w : parsewavebank(testsupport::readfile(testsupport::bindir() + "/sounds.dat")))
      bank[w.name] = w;
  }
  // Share of the energy of a 64-sample period in each harmonic 1..16.
  std::vector<double> spectrum(const std::string& name) {
    // The wave must exist, or at() throws, and must hold at least 64 samples, since the loop below
    // reads that many unchecked.
    const auto& s = bank.at(name).samples;
    std::vector<double> h(16);
    double total = 0;
    for (int k = 1; k <= 16; ++k) {
      std::complex<double> acc;
      // Correlates the period with a wave of k cycles in 64 samples; std::norm then gives the
      // squared magnitude, that is, energy. Starting at k = 1 leaves out any constant offset.
      for (int n = 0; n < 64; ++n) acc += double(s[n]) * std::polar(1.0, -2 * std::numbers::pi * k * n / 64);
      h[k - 1] = std::norm(acc);
      total += h[k - 1];
    }
    // Shares of the total make loud and quiet waves comparable. A silent wave gives 0/0, a NaN,
    // and so fails the comparisons made with it.
    for (double& v : h) v /= total;
    return h;
  }
  std::map<std::string, wavedata> bank;
};

TEST_F(BuiltBank, HoldsEveryWaveTheProgramAsksFor) {
  for (int set = 0; set <= 9; ++set)
    for (int tone = 1; tone <= 4; ++tone) {
      // The tone comes before the set: tone 2 of set 3 is "snd23".
      std::string name = "snd" + std::to_string(tone) + std::to_string(set);
      // This must stop the test before bank[name] is used, because operator[] would insert an
      // empty wave for a missing name.
      ASSERT_TRUE(bank.count(name)) << name;
      EXPECT_EQ(bank[name].samples.size(), 64u) << name;
    }
  ASSERT_TRUE(bank.count("beep"));
  for (int i = 1; i <= 16; ++i) EXPECT_TRUE(bank.count("click" + std::to_string(i))) << i;
  // The exact total also catches a wave that nobody asks for.
  EXPECT_EQ(bank.size(), 40u + 1 + 16);
}

TEST_F(BuiltBank, SetOneIsASineAndSetsThreeAndFiveSoundDifferent) {
  auto sine = spectrum("snd11"), three = spectrum("snd13"), five = spectrum("snd15");
  // Index 0 is harmonic 1, the fundamental, so a sine has nearly all its energy there.
  EXPECT_GT(sine[0], 0.999);
  // The result is 0 for equal spectra and 2 for spectra with no harmonic in common. A distance of
  // 0.2 means that a tenth of the energy lies in other harmonics.
  auto distance = [](const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d += std::abs(a[i] - b[i]);
    return d;
  };
  EXPECT_GT(distance(sine, three), 0.2);
  EXPECT_GT(distance(sine, five), 0.2);
  EXPECT_GT(distance(three, five), 0.2);
  // Four tones at once must not clip.
  for (const auto& [name, w] : bank)
    if (name.starts_with("snd")) {
      // The highest peak allowed is 8191, as 4 * 8191 = 32764 still fits in 16 bits and 4 * 8192 =
      // 32768 does not.
      for (auto s : w.samples) ASSERT_LE(std::abs(int(s)) * 4, 32767) << name;
    }
}

// Distinct clicks: each rings at its own pitch, well apart from every other.
TEST_F(BuiltBank, ClicksAreShortAndEachHasItsOwnPitch) {
  std::vector<double> pitch;
  for (int i = 1; i <= 16; ++i) {
    const auto& w = bank.at("click" + std::to_string(i));
    EXPECT_LT(1000.0 * w.samples.size() / w.rate_hz, 30) << i;
    double best = 0, bestf = 0;
    // Tries 100 to 11990 Hz in steps of 10 and takes the strongest as the pitch. Dividing by the
    // wave's own rate below keeps the result in Hz, whatever rate the click was made at.
    for (double f = 100; f < 12000; f += 10) {
      std::complex<double> acc;
      for (std::size_t n = 0; n < w.samples.size(); ++n)
        acc += double(w.samples[n]) * std::polar(1.0, -2 * std::numbers::pi * f * double(n) / w.rate_hz);
      if (std::norm(acc) > best) best = std::norm(acc), bestf = f;
    }
    pitch.push_back(bestf);
  }
  // Each pair is compared once, by ratio because pitch is heard that way: 1000 and 1070 Hz are too
  // close, 1000 and 1090 Hz are far enough apart.
  for (std::size_t a = 0; a < pitch.size(); ++a)
    for (std::size_t b = a + 1; b < pitch.size(); ++b)
      EXPECT_GT(std::max(pitch[a], pitch[b]) / std::min(pitch[a], pitch[b]), 1.08)
          << "click" << a + 1 << " and click" << b + 1 << " at " << pitch[a] << " and " << pitch[b] << " Hz";
}

TEST_F(BuiltBank, BeepIsShortAndStartsAndEndsSoftly) {
  const auto& w = bank.at("beep");
  double length_ms = 1000.0 * w.samples.size() / w.rate_hz;
  EXPECT_GT(length_ms, 50);
  EXPECT_LT(length_ms, 300);
  // 500 is about 1.5 percent of full scale. A larger jump from or to silence would be heard as a
  // click.
  EXPECT_LT(std::abs(int(w.samples.front())), 500);
  EXPECT_LT(std::abs(int(w.samples.back())), 500);
}
