/*
 * Reads and writes a wave bank: a file mark, a wave count, then each wave's name, sample rate,
 * length and 16-bit samples, and last a CRC-32 over everything before it. Numbers are
 * little-endian. Parsing moves a bounds-checked cursor through the bytes and throws at the first
 * fault with the position reached, so a caller gets all the waves or none. Formatting applies the
 * same limits to its waves as parsing does.
 */
#include "formats/wavefile.h"

#include <array>
#include <set>

namespace {

constexpr std::string_view magic = "ZWAVBNK1";

// Works through the eight bits of each byte value with the reflected CRC-32 polynomial, so crc32of
// can handle a whole byte with one lookup.
std::array<std::uint32_t, 256> crctable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

bool validname(std::string_view name) {
  if (name.empty() || name.size() > wavebankmaxname) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Reads fields front to back; every read first checks that the bytes exist.
class reader {
 public:
  explicit reader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t at() const { return pos_; }
  std::size_t left() const { return bytes_.size() - pos_; }

  void need(std::size_t n, const std::string& what) const {
    // pos_ never passes the end, so left() cannot wrap; comparing n with it avoids the overflow
    // that pos_ + n could have.
    if (left() < n)
      fail("truncated: " + what + " needs " + std::to_string(n) + " bytes, " + std::to_string(left()) +
           " left");
  }
  std::uint8_t u8(const std::string& what) {
    need(1, what);
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::uint32_t u32(const std::string& what) {
    need(4, what);
    std::uint32_t v = 0;
    // Lowest byte first; the cast to an unsigned byte keeps values from 0x80 up from spreading
    // sign bits over the higher ones.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return v;
  }
  // Returns a view of the input, not a copy, so it is valid only as long as the bytes given to the
  // reader.
  std::string_view take(std::size_t n, const std::string& what) {
    need(n, what);
    std::string_view v = bytes_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error(why + " (at byte " + std::to_string(pos_) + ")");
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::uint32_t crc32of(std::string_view bytes) {
  static const auto table = crctable();
  std::uint32_t c = 0xFFFFFFFFu;
  for (char b : bytes) c = table[(c ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<wavedata> parsewavebank(std::string_view bytes) {
  reader in(bytes);
  if (in.take(magic.size(), "the file mark") != magic) in.fail("not a wave bank: wrong file mark");
  std::uint32_t count = in.u32("the wave count");
  if (count == 0 || count > wavebankmaxwaves)
    in.fail("wave count " + std::to_string(count) + " outside 1.." + std::to_string(wavebankmaxwaves));

  std::vector<wavedata> waves;
  std::set<std::string, std::less<>> names;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string which = "wave " + std::to_string(i + 1) + " of " + std::to_string(count);
    wavedata w;
    std::uint8_t namelen = in.u8("the name length of " + which);
    std::string_view name = in.take(namelen, "the name of " + which);
    if (!validname(name)) in.fail("bad name of " + which);
    if (!names.insert(std::string(name)).second) in.fail("duplicate wave name '" + std::string(name) + "'");
    w.name = name;
    w.rate_hz = in.u32("the sample rate of " + w.name);
    if (w.rate_hz < wavebankminrate_hz || w.rate_hz > wavebankmaxrate_hz)
      in.fail("sample rate " + std::to_string(w.rate_hz) + " of " + w.name + " outside " +
              std::to_string(wavebankminrate_hz) + ".." + std::to_string(wavebankmaxrate_hz) + " Hz");
    std::uint32_t frames = in.u32("the length of " + w.name);
    if (frames == 0 || frames > wavebankmaxframes)
      in.fail("length " + std::to_string(frames) + " of " + w.name + " outside 1.." +
              std::to_string(wavebankmaxframes) + " samples");
    // Taken before the resize, so a cut file that claims a long wave fails before memory is set
    // aside for its samples.
    std::string_view pcm = in.take(std::size_t(frames) * 2, "the samples of " + w.name);
    w.samples.resize(frames);
    for (std::uint32_t k = 0; k < frames; ++k) {
      auto lo = static_cast<std::uint8_t>(pcm[2 * k]);
      auto hi = static_cast<std::uint8_t>(pcm[2 * k + 1]);
      // Joined as unsigned first, then converted: the bytes FE FF become 0xFFFE, which is -2.
      w.samples[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    waves.push_back(std::move(w));
  }
  // The position before the checksum is read: the checksum covers the bytes from the file mark to
  // the last sample, not itself.
  std::size_t body = in.at();
  std::uint32_t crc = in.u32("the checksum");
  if (in.left() != 0) in.fail(std::to_string(in.left()) + " stray bytes after the checksum");
  if (crc != crc32of(bytes.substr(0, body))) in.fail("checksum mismatch: the file is corrupted");
  return waves;
}

// One wave named "a" with two samples takes 30 bytes: 8 mark, 4 count, 1 + 1 name, 4 rate, 4
// length, 4 samples, 4 checksum. Bad waves throw std::invalid_argument, unlike the parser's
// std::runtime_error.
std::string formatwavebank(const std::vector<wavedata>& waves) {
  if (waves.empty() || waves.size() > wavebankmaxwaves) throw std::invalid_argument("wave count out of range");
  std::string out(magic);
  put32(out, static_cast<std::uint32_t>(waves.size()));
  std::set<std::string, std::less<>> names;
  for (const auto& w : waves) {
    if (!validname(w.name)) throw std::invalid_argument("bad wave name '" + w.name + "'");
    if (!names.insert(w.name).second) throw std::invalid_argument("duplicate wave name '" + w.name + "'");
    if (w.rate_hz < wavebankminrate_hz || w.rate_hz > wavebankmaxrate_hz)
      throw std::invalid_argument("sample rate of " + w.name + " out of range");
    if (w.samples.empty() || w.samples.size() > wavebankmaxframes)
      throw std::invalid_argument("length of " + w.name + " out of range");
    out.push_back(static_cast<char>(w.name.size()));
    out += w.name;
    put32(out, w.rate_hz);
    put32(out, static_cast<std::uint32_t>(w.samples.size()));
    for (std::int16_t s : w.samples) {
      auto u = static_cast<std::uint16_t>(s);
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    }
  }
  // The argument is computed before put32 appends anything, so the checksum does not include its
  // own four bytes.
  put32(out, crc32of(out));
  return out;
}
