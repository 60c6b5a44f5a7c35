/*
 * Converts text between Windows-1250 bytes and UTF-8, going through Unicode code points. Both
 * directions share one lookup table, built on first use and only read afterwards. Towards UTF-8 a
 * byte is looked up and encoded; the other way a sequence is decoded, validated and looked up in
 * the reverse map.
 */
#include "formats/cp1250.h"

#include <iconv.h>

#include <array>
#include <unordered_map>

namespace {

// The 256 code points of Windows-1250, built once with iconv; bytes that the
// code page leaves undefined map to U+FFFD.
struct Table {
  std::array<char32_t, 256> unicode{};
  // The reverse of the array, without U+FFFD, so that character is not found here and becomes '?'.
  std::unordered_map<char32_t, unsigned char> byte;

  Table() {
    iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1250");
    for (int b = 0; b < 256; ++b) {
      char in = char(b);
      unsigned char out[4] = {};
      char* ip = &in;
      char* op = reinterpret_cast<char*>(out);
      std::size_t il = 1, ol = 4;
      char32_t cp = 0xFFFD;
      // A byte counts as converted only when all four output bytes were filled. If iconv lacks the
      // converter, bytes below 128 still map to themselves.
      if (cd != iconv_t(-1) && iconv(cd, &ip, &il, &op, &ol) != std::size_t(-1) && ol == 0)
        cp = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 |
             char32_t(out[3]) << 24;
      else if (b < 128)
        cp = char32_t(b);
      unicode[std::size_t(b)] = cp;
      if (cp != 0xFFFD) byte.emplace(cp, static_cast<unsigned char>(b));
    }
    if (cd != iconv_t(-1)) iconv_close(cd);
  }
};

const Table& table() {
  static const Table t;
  return t;
}

// Encodes cp in one to four bytes by size: U+010D gives C4 8D (0x10D >> 6 is 4, the low six bits
// are 0x0D).
void appendutf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// The character a well-formed UTF-8 sequence at `at` encodes, and its
// length; 0 for a malformed one (overlong, a surrogate, past U+10FFFF, cut).
std::size_t decodeutf8(std::string_view text, std::size_t at, char32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  // The smallest code point that needs this length: C0 80 would decode to 0, below 0x80, and is
  // refused as overlong.
  char32_t least = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, least = 0x80, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, least = 0x800, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, least = 0x10000, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(at + i) & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

char32_t cp1250tounicode(unsigned char byte) { return table().unicode[byte]; }

unsigned char unicodetocp1250(char32_t cp) {
  const auto& t = table();
  auto it = t.byte.find(cp);
  return it == t.byte.end() ? static_cast<unsigned char>('?') : it->second;
}

std::string cp1250toutf8(std::string_view text) {
  const auto& t = table();
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  // Where char is signed, byte 0xE8 would be negative without the cast and index outside the
  // array.
  for (char c : text) appendutf8(out, t.unicode[static_cast<unsigned char>(c)]);
  return out;
}

std::string utf8tocp1250(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t cp = 0;
    const std::size_t length = decodeutf8(text, at, cp);
    out += char(length ? unicodetocp1250(cp) : '?');
    // After a malformed sequence only one byte is skipped, so C4 41 gives "?A" and the valid
    // letter is kept.
    at += length ? length : 1;
  }
  return out;
}
