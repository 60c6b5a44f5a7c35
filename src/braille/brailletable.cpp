#include "braille/brailletable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "modulestate/modulestate.h"

brailletablestate brailletable;

namespace {
const bool registered = registerreset([] { brailletable.reset(); });
}  // namespace

namespace {

// Calls online(line) for every line of bytes until it returns false.
template <class F>
void forlines(std::string_view bytes, F online) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!online(line)) return;
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
  }
}

struct lineparts {
  std::string_view before;
  std::string_view after;
};

lineparts splitline(std::string_view line) {
  std::size_t at = line.find('=');
  if (at == std::string_view::npos) return {};
  return {line.substr(0, at), line.substr(at + 1)};
}

// The whole file; on a read error the complete lines read before it are
// handed to parse and then the error is thrown, so they stay loaded.
template <class F>
void readfile(const std::string& name, F parse) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) throw std::runtime_error("File not found");
    throw std::runtime_error("Cannot read " + name + ": " + std::strerror(err));
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      std::size_t lastend = bytes.rfind('\n');
      bytes.resize(lastend == std::string::npos ? 0 : lastend + 1);
      parse(std::string_view(bytes));
      // A directory opens and then fails here: EISDIR.
      throw std::runtime_error("Cannot read " + name + ": " + std::strerror(err));
    }
    if (n == 0) break;
    bytes.append(buffer, std::size_t(n));
  }
  ::close(fd);
  parse(std::string_view(bytes));
}

}  // namespace

void parsebrailletable(std::string_view bytes, brailletablestate& tables) {
  enum class sectionkind { none, prefixes, characters, skipped };
  sectionkind section = sectionkind::none;
  std::string_view sectionprefix;  // "" for "characters", else the "#" section's name
  tables.brlcharcount = 0;
  forlines(bytes, [&](std::string_view line) {
    if (!line.empty() && line.front() == '[') {
      // The name is the line less its first and last characters, whatever they are.
      std::string_view name = line.size() >= 2 ? line.substr(1, line.size() - 2) : "";
      if (name == "prefixes") {
        section = sectionkind::prefixes;
        tables.brlprefixcount = 0;
      } else if (name == "characters") {
        section = sectionkind::characters;
        sectionprefix = {};
      } else if (!name.empty() && name.front() == '#') {
        section = sectionkind::characters;
        sectionprefix = name;
      } else {
        section = sectionkind::skipped;
      }
      return true;
    }
    if (section == sectionkind::prefixes && !line.empty() && line.front() == '#' &&
        tables.brlprefixcount < brlprefixcapacity) {
      lineparts parts = splitline(line);
      brlpreftype& entry = tables.brlprefixes[tables.brlprefixcount++];
      entry.name = parts.before;
      entry.dots = parts.after;
    } else if (section == sectionkind::characters && !line.empty() &&
               tables.brlcharcount < brlcharcapacity) {
      lineparts parts = splitline(line);
      brlchartype& entry = tables.brlchars[tables.brlcharcount++];
      entry.prefix = sectionprefix;
      entry.text = parts.before;
      entry.dots = parts.after;
    }
    return true;
  });
}

bool keycodevalue(std::string_view text, int& value) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  // One past the int range on either side stops the sum long before it could overflow.
  constexpr long long limit = 2147483648LL;
  long long magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return false;
  }
  if (!negative && magnitude == limit) return false;
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

std::size_t parsekeynames(std::string_view bytes, std::array<echokeytype, 256>& table) {
  std::size_t stored = 0;
  forlines(bytes, [&](std::string_view line) {
    if (line.empty()) return true;
    if (stored == table.size()) return false;
    lineparts parts = splitline(line);
    int code = 0;
    if (!keycodevalue(parts.before, code)) {
      // The message is shown as a C string: a NUL byte would cut it short.
      std::string shown(parts.before);
      std::replace(shown.begin(), shown.end(), '\0', '?');
      throw std::runtime_error("'" + shown + "' is not a valid integer value");
    }
    // The low 8 bits, also of a negative code: -1 names character 255.
    table[stored].code = static_cast<unsigned char>(static_cast<unsigned>(code) & 0xFFu);
    table[stored].name = parts.after;
    ++stored;
    return true;
  });
  return stored;
}

void loadbrailletable() {
  brailletable.brlcharcount = 0;
  readfile(brailletable.brailletablefile,
           [](std::string_view bytes) { parsebrailletable(bytes, brailletable); });
}

void loadbrailletablefrom(const std::string& file) {
  brailletable.brailletablefile = file;
  loadbrailletable();
}

void loadkeynamesfrom(const std::string& file) {
  brailletable.keynamefile = file;
  loadkeynames();
}

std::string typechord(const std::string& dots) { return translatechord(dots, brailletable.currentprefix); }

void endprefix() { brailletable.currentprefix.clear(); }

void loadkeynames() {
  readfile(brailletable.keynamefile, [](std::string_view bytes) {
    // Read into a copy that speech then takes: a bad line leaves the slots
    // before it filled and the rest as they were, as reading in place did.
    std::array<echokeytype, 256> table = speechstate.keynames;
    try {
      parsekeynames(bytes, table);
    } catch (...) {
      setkeynames(table);
      throw;
    }
    setkeynames(table);
  });
}

std::string translatechord(const std::string& dots, std::string& prefix) {
  if (dots == " ") {
    prefix.clear();
    return " ";
  }
  // No chord at all, as at the release of a chord's second key, must never
  // type an entry or start a prefix that a careless table gives no pattern.
  if (dots.empty()) return "";
  const brailletablestate& t = brailletable;
  std::size_t prefixcount = std::min<std::size_t>(t.brlprefixcount, brlprefixcapacity);
  for (std::size_t i = 0; i < prefixcount; ++i) {
    if (t.brlprefixes[i].dots == dots) {
      prefix = t.brlprefixes[i].name;
      return "";
    }
  }
  std::size_t charcount = std::min<std::size_t>(t.brlcharcount, brlcharcapacity);
  for (std::size_t i = 0; i < charcount; ++i) {
    const brlchartype& entry = t.brlchars[i];
    if (entry.dots == dots && entry.prefix == prefix) {
      if (prefix == "#cap") prefix.clear();
      return entry.text;
    }
  }
  return "";
}
