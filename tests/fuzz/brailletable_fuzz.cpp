// Any bytes as a braille table: the tables stay within their capacities,
// CRLF and LF line ends read alike, and every chord, under every prefix the
// table knows, types what the first matching prefix sign or entry says.
#include <algorithm>
#include <map>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "braille/brailletable.h"

namespace {

// Aborting ends the run at once, and the fuzzer keeps the input it was trying. Unlike assert, this
// also works in builds with NDEBUG.
void check(bool ok) {
  if (!ok) std::abort();
}

// Equal counts are required first, so one index can walk both tables. Slots past the counts are
// not compared, and the same entries in another order count as different.
bool sametables(const brailletablestate& a, const brailletablestate& b) {
  if (a.brlprefixcount != b.brlprefixcount || a.brlcharcount != b.brlcharcount) return false;
  for (std::size_t i = 0; i < a.brlprefixcount; ++i)
    if (a.brlprefixes[i].name != b.brlprefixes[i].name ||
        a.brlprefixes[i].dots != b.brlprefixes[i].dots)
      return false;
  for (std::size_t i = 0; i < a.brlcharcount; ++i)
    if (a.brlchars[i].prefix != b.brlchars[i].prefix || a.brlchars[i].text != b.brlchars[i].text ||
        a.brlchars[i].dots != b.brlchars[i].dots)
      return false;
  return true;
}

// The cap bounds the chord loops below: patterns starts with 65 items and prefixes with 2, so at
// most 100 times 12 chords are tried, however large the table is.
void addonce(std::vector<std::string>& list, const std::string& item, std::size_t most) {
  if (list.size() < most && std::find(list.begin(), list.end(), item) == list.end())
    list.push_back(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  brailletable.reset();
  parsebrailletable(bytes, brailletable);
  const brailletablestate& t = brailletable;
  check(t.brlprefixcount <= brlprefixcapacity && t.brlcharcount <= brlcharcapacity);
  for (std::size_t i = 0; i < t.brlcharcount; ++i) {
    const std::string& prefix = t.brlchars[i].prefix;
    check(prefix.empty() || prefix.front() == '#');
    check(t.brlchars[i].text.find('=') == std::string::npos);
  }

  // The same lines with LF, with CRLF, and with or without a final line end.
  std::string lf;
  for (char c : bytes)
    if (c != '\r') lf += c;
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  brailletablestate fromlf, fromcrlf, withend;
  parsebrailletable(lf, fromlf);
  parsebrailletable(crlf, fromcrlf);
  parsebrailletable(lf + "\n", withend);
  check(sametables(fromlf, fromcrlf));
  check(sametables(fromlf, withend));

  std::vector<std::string> patterns = {"", " "};
  for (int cell = 1; cell < 64; ++cell) {
    std::string dots;
    for (int dot = 0; dot < 6; ++dot)
      if (cell & (1 << dot)) dots += char('1' + dot);
    patterns.push_back(dots);
  }
  std::vector<std::string> prefixes = {"", "#cap"};
  for (std::size_t i = 0; i < t.brlprefixcount; ++i) {
    addonce(patterns, t.brlprefixes[i].dots, 100);
    addonce(prefixes, t.brlprefixes[i].name, 12);
  }
  for (std::size_t i = 0; i < t.brlcharcount; ++i) {
    addonce(patterns, t.brlchars[i].dots, 100);
    addonce(prefixes, t.brlchars[i].prefix, 12);
  }
  // What each chord must type, looked up once: the first prefix sign with
  // those dots, and the first entry with those dots under that prefix.
  std::map<std::string, const brlpreftype*> firstsign;
  for (std::size_t i = 0; i < t.brlprefixcount; ++i) firstsign.emplace(t.brlprefixes[i].dots, &t.brlprefixes[i]);
  std::map<std::pair<std::string, std::string>, const brlchartype*> firstentry;
  for (std::size_t i = 0; i < t.brlcharcount; ++i)
    firstentry.emplace(std::make_pair(t.brlchars[i].dots, t.brlchars[i].prefix), &t.brlchars[i]);
  for (const std::string& before : prefixes) {
    for (const std::string& dots : patterns) {
      std::string prefix = before;
      std::string typed = translatechord(dots, prefix);
      if (dots == " ") {
        check(typed == " " && prefix.empty());
        continue;
      }
      if (dots.empty()) {
        check(typed.empty() && prefix == before);
        continue;
      }
      const auto signat = firstsign.find(dots);
      const brlpreftype* sign = signat == firstsign.end() ? nullptr : signat->second;
      const auto entryat = firstentry.find({dots, before});
      const brlchartype* entry = entryat == firstentry.end() ? nullptr : entryat->second;
      if (sign)
        check(typed.empty() && prefix == sign->name);
      else if (entry)
        check(typed == entry->text && prefix == (before == "#cap" ? "" : before));
      else
        check(typed.empty() && prefix == before);
    }
  }
  return 0;
}
