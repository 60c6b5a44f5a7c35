// sounds.dat, the wave bank file: named waves of 16-bit PCM with their sample
// rates. The format is ours and is defined here only. All integers are
// little-endian.
//
//   magic    8 bytes   "ZWAVBNK1"
//   count    u32       number of waves, 1..1024
//   count times:
//     namelen  u8      1..31
//     name     namelen bytes of a-z, A-Z, 0-9, '_'; unique in the file
//     rate     u32     sample rate in Hz, 1000..192000
//     frames   u32     1..4194304 (over a minute and a half at 44.1 kHz)
//     samples  frames x s16, mono
//   crc      u32       CRC-32 (IEEE 802.3) of every byte before it
//
// Nothing may follow the checksum. The reader trusts nothing: every field is
// checked against its limits and against the bytes left before it is used,
// so a damaged file gives a clear error and never a read past its end.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct wavedata {
  std::string name;
  std::uint32_t rate_hz = 0;
  std::vector<std::int16_t> samples;
};

inline constexpr std::uint32_t wavebankmaxwaves = 1024;
inline constexpr std::size_t wavebankmaxname = 31;
inline constexpr std::uint32_t wavebankminrate_hz = 1000;
inline constexpr std::uint32_t wavebankmaxrate_hz = 192000;
inline constexpr std::uint32_t wavebankmaxframes = 4194304;

// Throws std::runtime_error saying what is wrong and at which byte.
std::vector<wavedata> parsewavebank(std::string_view bytes);

// The file's bytes for these waves; throws std::invalid_argument when a
// wave breaks the limits above, so the maker can never write a file the
// reader refuses.
std::string formatwavebank(const std::vector<wavedata>& waves);

std::uint32_t crc32of(std::string_view bytes);
