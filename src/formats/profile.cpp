/*
 * Reads and writes single values in ini files. Reading loads the whole file, splits it into lines
 * and walks them to the wanted section and key; when that finds nothing, the caller's default is
 * returned. Writing loads the file the same way, builds the new contents in memory and swaps them
 * in through a temporary file. Nothing is cached between calls, and the lookup and replace steps
 * work on bytes alone.
 */
#include "formats/profile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One line of the file, as byte offsets into it.
struct Line {
  std::size_t begin;      // first byte of the line
  std::size_t end;        // one past its last byte, line break excluded
  std::size_t next;       // first byte of the following line
};

// Accepts \r\n, \n or \r as a break, also mixed in one file. "a\r\nb" gives {0,1,3} and {3,4,4}; a
// break at the end of the file adds no empty line after it.
std::vector<Line> splitlines(std::string_view f) {
  std::vector<Line> lines;
  std::size_t i = 0;
  while (i < f.size()) {
    std::size_t j = i;
    while (j < f.size() && f[j] != '\n' && f[j] != '\r') ++j;
    std::size_t next = j;
    if (next < f.size()) {
      if (f[next] == '\r' && next + 1 < f.size() && f[next + 1] == '\n') next += 2;
      else next += 1;
    }
    lines.push_back({i, j, next});
    i = next;
  }
  return lines;
}

bool isblank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isblank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isblank(s.back())) s.remove_suffix(1);
  return s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool sameword(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A section header's name, when the line is one.
std::optional<std::string_view> sectionname(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trim(line.substr(1, close - 1));
}

// Both views point into the line passed in; profilereplace relies on that when it finds the name's
// offset by pointer subtraction.
struct KeyLine {
  std::string_view name;
  std::string_view value;
};

std::optional<KeyLine> keyline(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view name = trim(line.substr(0, eq));
  if (!name.empty() && name.front() == ';') return std::nullopt;  // a comment
  return KeyLine{name, trim(line.substr(eq + 1))};
}

// Without this a UTF-8 byte order mark would sit before the first '[' and hide that section
// header.
std::string_view skipbom(std::string_view f) {
  if (f.size() >= 3 && f.substr(0, 3) == "\xEF\xBB\xBF") f.remove_prefix(3);
  return f;
}

// Tells two kinds of nothing apart: unreadable is false when stat fails and true when the path
// exists but cannot be read. Only the first case lets a write start a new file.
std::optional<std::string> readfile(const std::string& path, bool& unreadable) {
  unreadable = false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  // Opening a directory as a stream can succeed on Linux, so the mode is checked too.
  if (!in || S_ISDIR(st.st_mode)) {
    unreadable = true;
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    unreadable = true;
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::optional<std::string> profilelookup(std::string_view file, std::string_view section,
                                         std::string_view key) {
  file = skipbom(file);
  bool insection = false;
  for (const Line& l : splitlines(file)) {
    std::string_view text = file.substr(l.begin, l.end - l.begin);
    if (auto name = sectionname(text)) {
      // Only the first section of a name counts, as on Windows.
      if (insection) return std::nullopt;
      insection = sameword(*name, section);
      continue;
    }
    if (!insection) continue;
    if (auto kl = keyline(text); kl && sameword(kl->name, key)) {
      std::string_view v = kl->value;
      // One matching pair of quotes is removed, so a quoted value can keep its outer blanks; a
      // lone quote stays. The cuts at a NUL and at the length limit come after this.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      v = v.substr(0, v.find('\0'));
      return std::string(v.substr(0, profilemaxtext));
    }
  }
  return std::nullopt;
}

std::string profilereplace(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view value) {
  std::string_view body = skipbom(file);
  // Length of the byte order mark, 0 or 3. Line offsets count from body, so this is added wherever
  // file or out is indexed.
  std::size_t offset = file.size() - body.size();
  const std::string newline = body.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  auto lines = splitlines(body);

  bool insection = false, found = false;
  std::size_t insertat = 0;  // end of the section's last non-blank line
  for (const Line& l : lines) {
    std::string_view text = body.substr(l.begin, l.end - l.begin);
    if (auto name = sectionname(text)) {
      if (insection) break;
      insection = sameword(*name, section);
      if (insection) {
        found = true;
        insertat = l.next;
      }
      continue;
    }
    if (!insection) continue;
    if (auto kl = keyline(text); kl && sameword(kl->name, key)) {
      // Keep the key as spelled in the file; only its value changes.
      std::size_t namebegin = l.begin + std::size_t(kl->name.data() - text.data());
      std::string out(file.substr(0, offset + namebegin));
      // Blanks around '=' and after the value are dropped, while the indent and the line break
      // stay: "  Vol = 3" becomes "  Vol=5".
      out.append(kl->name).append("=").append(value);
      out.append(file.substr(offset + l.end));
      return out;
    }
    // Blank lines do not move the insertion point: adding y=2 to section a of "[a]\nx=1\n\n[b]\n"
    // puts it at offset 8, after x=1 and before the blank line.
    if (!trim(text).empty()) insertat = l.next;
  }

  std::string out(file);
  if (found) {
    std::size_t at = offset + insertat;
    std::string add;
    // The section's last line may end the file without a line break.
    if (at > 0 && out[at - 1] != '\n' && out[at - 1] != '\r') add += newline;
    add.append(key).append("=").append(value).append(newline);
    out.insert(at, add);
    return out;
  }
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += newline;
  out.append("[").append(section).append("]").append(newline);
  out.append(key).append("=").append(value).append(newline);
  return out;
}

int profileinteger(std::string_view text, int def) {
  text = trim(text);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::string_view digits = text.substr(2);
    if (digits.size() > 8) return def;
    std::uint32_t v = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (lower(c) >= 'a' && lower(c) <= 'f') d = lower(c) - 'a' + 10;
      else return def;
      v = v * 16 + std::uint32_t(d);
    }
    return static_cast<int>(static_cast<std::int32_t>(v));  // 0xFFFFFFFF is -1
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return def;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return def;
    v = v * 10 + (c - '0');
    // Stops long before the 64-bit sum can overflow, yet lets 2147483648 through because it is
    // valid after a minus; without one the range check below refuses it.
    if (v > std::int64_t(INT32_MAX) + 1) return def;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return def;
  return static_cast<int>(v);
}

std::string readprofilestring(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view def) {
  bool unreadable;
  auto file = readfile(path, unreadable);
  if (!file) return std::string(def);
  auto v = profilelookup(*file, section, key);
  // A key that is present but empty gives an empty string, not def.
  return v ? *v : std::string(def);
}

int readprofileinteger(const std::string& path, std::string_view section, std::string_view key,
                       int def) {
  bool unreadable;
  auto file = readfile(path, unreadable);
  if (!file) return def;
  auto v = profilelookup(*file, section, key);
  return v ? profileinteger(*v, def) : def;
}

bool readprofilebool(const std::string& path, std::string_view section, std::string_view key,
                     bool def) {
  // Any non-zero number is true; text such as "yes" is not a number and gives def.
  return readprofileinteger(path, section, key, def ? 1 : 0) != 0;
}

void replacefileatomically(const std::string& path, std::string_view bytes,
                           const std::string& message) {
  std::string dir = ".";
  if (auto slash = path.rfind('/'); slash != std::string::npos) dir = path.substr(0, slash + 1);
  // The temporary file must be in the target's folder, because rename cannot move a file between
  // file systems.
  std::string tmpl = (dir == "." ? std::string("./") : dir) + ".zelkra-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error(message);
  struct stat st {};
  mode_t mode = 0644;
  // mkstemp creates the file for its owner only, so the old file's permission bits are copied, or
  // 0644 is used for a new file.
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 0777;
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    // write may take only part of the bytes or be interrupted by a signal; the loop goes on from
    // done.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += std::size_t(n);
  }
  // The data is flushed before the rename puts it under the real name. Close runs even after a
  // failure, rename only when the earlier steps succeeded; until then path still holds the old
  // file.
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(name.data(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(name.data());
    throw std::runtime_error(message);
  }
}

void writeprofilestring(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  const std::string message = "Unable to write to " + path;
  bool unreadable;
  auto file = readfile(path, unreadable);
  // A file we cannot read must not be replaced by one holding a single key,
  // and a read-only file stays read-only even for a user who could rename over it.
  if (unreadable || (file && ::access(path.c_str(), W_OK) != 0))
    throw std::runtime_error(message);
  // A line break in a value would start a new key: the value ends before it.
  value = value.substr(0, value.find_first_of("\r\n"));
  // A missing file counts as empty, so the result is just the section header and the key.
  replacefileatomically(path, profilereplace(file.value_or(""), section, key, value), message);
}

void writeprofileinteger(const std::string& path, std::string_view section, std::string_view key,
                         int value) {
  writeprofilestring(path, section, key, std::to_string(value));
}

void writeprofilebool(const std::string& path, std::string_view section, std::string_view key,
                      bool value) {
  writeprofilestring(path, section, key, value ? "1" : "0");
}
