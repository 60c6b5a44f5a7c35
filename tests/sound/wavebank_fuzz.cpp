// Any bytes given to the wave bank reader give waves or a clear error. Each
// input is read as it is, and again with its correct checksum appended, so
// that the fuzzer reaches the field checks behind the checksum.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "formats/wavefile.h"

namespace {

void read(std::string_view bytes) {
  try {
    auto waves = parsewavebank(bytes);
    // What was read must survive a second trip through the writer.
    if (parsewavebank(formatwavebank(waves)).size() != waves.size()) __builtin_trap();
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  read(bytes);
  std::uint32_t crc = crc32of(bytes);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  read(bytes);
  return 0;
}
