// Any bytes as a key-name file: either it loads, or it stops with the
// conversion error; the slots after those read keep what they held, and CRLF
// and LF line ends read alike.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "braille/brailletable.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct outcome {
  std::array<echokeytype, 256> table;
  std::size_t stored = 0;
  bool failed = false;
  std::string error;
};

outcome load(std::string_view bytes) {
  outcome o;
  for (auto& slot : o.table) slot = {7, "old"};
  try {
    o.stored = parsekeynames(bytes, o.table);
  } catch (const std::runtime_error& e) {
    o.failed = true;
    o.error = e.what();
  }
  return o;
}

bool same(const outcome& a, const outcome& b) {
  if (a.failed != b.failed || a.error != b.error || a.stored != b.stored) return false;
  for (std::size_t i = 0; i < a.table.size(); ++i)
    if (a.table[i].code != b.table[i].code || a.table[i].name != b.table[i].name) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  outcome o = load(bytes);
  static const std::string_view tail = "' is not a valid integer value";
  if (o.failed) {
    check(o.error.size() >= tail.size() + 1 && o.error.front() == '\'');
    check(std::string_view(o.error).substr(o.error.size() - tail.size()) == tail);
  } else {
    check(o.stored <= 256);
    for (std::size_t i = o.stored; i < o.table.size(); ++i)
      check(o.table[i].code == 7 && o.table[i].name == "old");
  }

  std::string lf;
  for (char c : bytes)
    if (c != '\r') lf += c;
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  outcome fromlf = load(lf);
  check(same(fromlf, load(crlf)));
  check(same(fromlf, load(lf + "\n")));

  // A code that converts is an optional sign and decimal digits within int.
  std::string_view code = bytes.substr(0, bytes.find_first_of("=\n"));
  int value = 0;
  if (keycodevalue(code, value)) {
    check(!code.empty() && code.find_first_not_of("+-0123456789") == std::string_view::npos);
    check(std::to_string(value) ==
          std::to_string(std::strtoll(std::string(code).c_str(), nullptr, 10)));
  }
  return 0;
}
