// Any bytes as a voice engine's control tag: a tag is accepted only as a
// known prefix, decimal digits that fit 32 bits and a closing backslash, with
// that number; and every number written as a tag reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "voices/voiceengine.h"

namespace {

const char* prefixof(char kind) {
  switch (kind) {
    case 'S': return "\\Spd=";
    case 'P': return "\\Pit=";
    case 'V': return "\\Vol=";
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string tag(reinterpret_cast<const char*>(data), size);
  voicetag t;
  if (parsevoicetag(tag, t)) {
    const char* prefix = prefixof(t.kind);
    if (prefix == nullptr) __builtin_trap();
    std::size_t p = std::strlen(prefix);
    if (tag.size() < p + 2 || tag.compare(0, p, prefix) != 0 || tag.back() != '\\') __builtin_trap();
    std::string digits = tag.substr(p, tag.size() - p - 1);
    std::uint64_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') __builtin_trap();
      value = value * 10 + std::uint64_t(c - '0');
      if (value > 0xFFFFFFFFu) __builtin_trap();
    }
    if (value != t.value) __builtin_trap();
  }

  if (size >= 5) {
    std::uint32_t n = 0;
    std::memcpy(&n, data + 1, 4);
    char kind = "SPV"[data[0] % 3];
    voicetag back;
    if (!parsevoicetag(prefixof(kind) + std::to_string(n) + "\\", back)) __builtin_trap();
    if (back.kind != kind || back.value != n) __builtin_trap();
  }
  return 0;
}
