// Any bytes through the Windows-1250 conversions: as Windows-1250 text they
// come back from UTF-8 as they were, but for the bytes the code page leaves
// undefined, which come back as '?'; as UTF-8 (valid or not) they give at
// most one byte a byte, and what they give converts back alike. (Qt's side
// converts byte by byte: its test goes through every byte.)
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/cp1250.h"

namespace {

bool undefinedbyte(char c) { return cp1250toutf8(std::string(1, c)) == "\xEF\xBF\xBD"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);

  std::string expected = bytes;
  for (char& c : expected)
    if (undefinedbyte(c)) c = '?';
  if (utf8tocp1250(cp1250toutf8(bytes)) != expected) __builtin_trap();

  std::string fromutf8 = utf8tocp1250(bytes);
  if (fromutf8.size() > size) __builtin_trap();
  if (utf8tocp1250(cp1250toutf8(fromutf8)) != fromutf8) __builtin_trap();
  return 0;
}
