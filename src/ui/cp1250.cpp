/*
 * Converts text between Windows-1250 bytes, UTF-8 and QString through one table that is built on
 * first use and then only read. Decoding indexes the table by byte; encoding looks the code point
 * up in the reverse map. UTF-8 input takes the way through QString, so both encoders share one
 * rule for characters without a byte.
 */
#include "ui/cp1250.h"

#include <array>
#include <iconv.h>
#include <QList>
#include <unordered_map>

namespace {

// The 256 code points of Windows-1250, built once with iconv; bytes that the
// code page leaves undefined map to U+FFFD.
struct Table {
  std::array<char32_t, 256> unicode{};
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
      // Only a full four-byte result counts. If iconv has no such converter, ASCII still maps to
      // itself and the upper half becomes U+FFFD.
      if (cd != iconv_t(-1) && iconv(cd, &ip, &il, &op, &ol) != std::size_t(-1) && ol == 0)
        cp = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 |
             char32_t(out[3]) << 24;
      else if (b < 128)
        cp = char32_t(b);
      unicode[std::size_t(b)] = cp;
      // Undefined bytes stay out of the reverse map, so U+FFFD encodes as '?' and not as one of
      // them.
      if (cp != 0xFFFD) byte.emplace(cp, static_cast<unsigned char>(b));
    }
    if (cd != iconv_t(-1)) iconv_close(cd);
  }
};

const Table& table() {
  static const Table t;
  return t;
}

void appendutf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    // Example: byte 0xE8 is U+010D, which gives 0xC4 0x8D.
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

unsigned char tobyte(char32_t cp) {
  const auto& t = table();
  auto it = t.byte.find(cp);
  return it == t.byte.end() ? static_cast<unsigned char>('?') : it->second;
}

}  // namespace

std::string cp1250toutf8(std::string_view text) {
  const auto& t = table();
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  // The cast matters where char is signed: 0xE8 would otherwise be a negative index.
  for (char c : text) appendutf8(out, t.unicode[static_cast<unsigned char>(c)]);
  return out;
}

std::string utf8tocp1250(std::string_view text) {
  return fromqstring(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

QString toqstring(std::string_view cp1250) {
  const auto& t = table();
  QString out;
  out.reserve(qsizetype(cp1250.size()));
  for (char c : cp1250) {
    char32_t cp = t.unicode[static_cast<unsigned char>(c)];
    out += QChar(char16_t(cp));  // Windows-1250 lies wholly in the BMP
  }
  return out;
}

std::string fromqstring(const QString& text) {
  std::string out;
  out.reserve(std::size_t(text.size()));
  // toUcs4 joins surrogate pairs, so a character beyond the BMP gives one '?', not two.
  for (uint cp : text.toUcs4()) out += char(tobyte(cp));
  return out;
}
