/*
 * Plays the braille display for a real BRLTTY process: it listens on a Unix socket, starts brltty
 * with its virtual driver pointed at that socket, and keeps the latest text and dots received. One
 * thread, running serve(), does the socket traffic. Callers hand it commands through outbox and
 * wake it with an eventfd; it reports updates through the condition variable. The mutex m guards
 * the state both sides share, such as outbox, announce, shown, dots and the update count in lines.
 */
#include "support/brailletestdisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

// Where BRLTTY puts its BrlAPI socket; the number is ours to choose.
const std::string brlapidir = "/var/lib/BrlAPI/";

// A quoted protocol string: \\, \" and \Xhh escape bytes.
std::string unquote(const std::string& text) {
  std::string out;
  // Whatever precedes the first quote, such as the word Visual, is skipped; a line without a quote
  // gives an empty string.
  auto open = text.find('"');
  if (open == std::string::npos) return out;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < text.size()) {
      char e = text[++i];
      // \X41 becomes the single byte 'A'. With fewer than two characters left after the X, the
      // branch below takes the X itself.
      if ((e == 'X' || e == 'x') && i + 2 < text.size()) {
        out += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
      } else {
        out += e;
      }
      continue;
    }
    out += c;
  }
  return out;
}

// "134578|135| |..." to one dot mask per cell.
std::vector<int> celldots(const std::string& cells) {
  // One cell exists from the start and each bar opens another, so "12|7|" gives {3, 64, 0} and an
  // empty string gives {0}. Spaces set no dots.
  std::vector<int> out(1, 0);
  for (char c : cells) {
    if (c == '|')
      out.push_back(0);
    else if (c >= '1' && c <= '8')
      out.back() |= 1 << (c - '1');
  }
  return out;
}

}  // namespace

brailletestdisplay::brailletestdisplay(std::string folder_, int cells_, std::string texttable_)
    : folder(std::move(folder_)), cells(cells_), texttable(std::move(texttable_)) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // A number no BRLTTY uses now, from our process id so that test programs
  // running side by side pick different ones.
  for (int i = 0; i < 5000; ++i) {
    // Numbers run from 100 to 5099 and wrap: process id 12345 tries 2445 first, then 2446. The
    // 5000 rounds try each number once.
    int n = 100 + (getpid() + i) % 5000;
    if (!fs::exists(brlapidir + std::to_string(n), ec) &&
        !fs::exists(brlapidir + "." + std::to_string(n), ec)) {
      number = n;
      break;
    }
  }
  ::setenv("BRLAPI_HOST", brlapihost().c_str(), 1);

  const std::string path = folder + "/display.sock";
  // A socket file left from an earlier run would make bind() fail.
  fs::remove(path, ec);
  listenfd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::bind(listenfd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenfd, 4) != 0) {
    ::close(listenfd);
    // With -1 here startbrltty() returns false, and poll() in serve() ignores the entry.
    listenfd = -1;
  }
  wakefd = eventfd(0, EFD_CLOEXEC);
  // Started last, since serve() uses both descriptors from its first round.
  server = std::thread([this] { serve(); });
}

brailletestdisplay::~brailletestdisplay() {
  killbrltty();
  {
    std::lock_guard lock(m);
    stopping = true;
  }
  std::uint64_t one = 1;
  (void)!::write(wakefd, &one, sizeof one);
  // serve() polls these descriptors until it ends, so they are closed after the join. The write
  // above wakes a poll() that may be waiting without a time limit.
  server.join();
  if (listenfd >= 0) ::close(listenfd);
  ::close(wakefd);
}

bool brailletestdisplay::startbrltty(bool withdisplay) {
  if (listenfd < 0 || number == 0) return false;
  killbrltty();
  {
    std::lock_guard lock(m);
    // Set before the process starts, because serve() reads it as soon as BRLTTY connects.
    announce = withdisplay;
  }
  std::error_code ec;
  const std::string data = folder + "/brltty";
  fs::create_directories(data, ec);
  const std::string device = "client:" + folder + "/display.sock";
  const std::string api = "auth=none,host=:" + std::to_string(number);
  const std::string log = logfile();
  const char* argv[] = {"brltty", "-n", "-q", "-b", "vr", "-d", device.c_str(), "-x", "no",
                        "-s", "no", "-t", texttable.c_str(), "-A", api.c_str(),
                        "-U", data.c_str(), "-W", data.c_str(),
                        "-l", "info", "-L", log.c_str(), "-f", "/dev/null", nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  const std::string output = folder + "/brltty.out";
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  std::uint64_t before;
  {
    std::lock_guard lock(m);
    // Counted before the start, so that an update arriving at once is not missed by the wait
    // below.
    before = lines;
  }
  int spawned = posix_spawnp(&pid, "brltty", &files, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    // Leaves killbrltty() nothing to signal after a failed start.
    pid = 0;
    return false;
  }
  const std::string socket = brlapidir + std::to_string(number);
  // One limit of 10 seconds covers both waits, for the first update and for the BrlAPI socket.
  auto deadline = steady::now() + std::chrono::seconds(10);
  std::unique_lock lock(m);
  bool shown = !withdisplay || cv.wait_until(lock, deadline, [&] { return lines > before; });
  // serve() needs m to take in further lines, so it is not held while this thread sleeps.
  lock.unlock();
  while (shown && !fs::exists(socket, ec) && steady::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!shown || !fs::exists(socket, ec)) {
    killbrltty();
    return false;
  }
  return true;
}

void brailletestdisplay::killbrltty() {
  {
    std::lock_guard lock(m);
    // Commands not yet sent must not reach the next BRLTTY.
    outbox.clear();
  }
  // Also protects the test itself: kill() with process id 0 signals the caller's whole process
  // group.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::kill(pid, SIGCONT);
  ::waitpid(pid, nullptr, 0);
  pid = 0;
  // The files of our number that the killed BRLTTY left behind.
  std::error_code ec;
  fs::remove(brlapidir + std::to_string(number), ec);
  fs::remove(brlapidir + "." + std::to_string(number), ec);
}

void brailletestdisplay::stallbrltty(bool stalled) {
  if (pid > 0) ::kill(pid, stalled ? SIGSTOP : SIGCONT);
}

void brailletestdisplay::resize(int cells_) {
  {
    std::lock_guard lock(m);
    // Kept as well as sent, so that a BRLTTY started or connected later is told the new size.
    cells = cells_;
    announce = true;
  }
  send("cells " + std::to_string(cells_));
}

void brailletestdisplay::send(const std::string& command) {
  {
    std::lock_guard lock(m);
    // The command is only queued here; serve() sends it when its turn comes, so a caller has to
    // wait for the effect.
    outbox.push_back(command + "\n");
  }
  std::uint64_t one = 1;
  (void)!::write(wakefd, &one, sizeof one);
}

std::string brailletestdisplay::visual() {
  std::lock_guard lock(m);
  return shown;
}

std::vector<int> brailletestdisplay::braille() {
  std::lock_guard lock(m);
  return dots;
}

std::string brailletestdisplay::padded(const std::string& utf8, int cells) {
  int characters = 0;
  // Counts characters, not bytes, by skipping UTF-8 continuation bytes: "kůň" has five bytes but
  // counts as 3, so 5 cells add two spaces.
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++characters;
  return utf8 + std::string(std::size_t(std::max(cells - characters, 0)), ' ');
}

int brailletestdisplay::cursorcell(const std::vector<int>& dots) {
  for (std::size_t i = 0; i < dots.size(); ++i)
    if ((dots[i] & 0xC0) == 0xC0) return int(i);
  return -1;
}

std::chrono::steady_clock::time_point brailletestdisplay::visualtime() {
  std::lock_guard lock(m);
  // The arrival of the Visual line, slightly earlier than the Braille line that made the text
  // visible here.
  return shownat;
}

bool brailletestdisplay::waitfor(const wish& want, std::chrono::milliseconds bound) {
  std::unique_lock lock(m);
  // A condition already met returns at once. It runs with m held, so it must use its arguments and
  // not call visual() or braille(), which lock m too.
  return cv.wait_for(lock, bound, [&] { return want(shown, dots); });
}

bool brailletestdisplay::waitvisual(const std::string& text, std::chrono::milliseconds bound) {
  // The whole line has to match, trailing spaces included.
  return waitfor([&](const std::string& visual, const std::vector<int>&) { return visual == text; },
                 bound);
}

bool brailletestdisplay::waitnext(std::chrono::milliseconds bound) {
  std::unique_lock lock(m);
  // Only updates after this call count, even if they repeat the same text.
  std::uint64_t before = lines;
  return cv.wait_for(lock, bound, [&] { return lines > before; });
}

// Accepts BRLTTY's connections (a new one after each restart), tells each
// the display's size, collects the lines it sends and sends our commands.
// The virtual driver takes one line each time its socket turns readable, so
// lines that arrive together wait there: each command goes alone, at least
// a tick after the one before, and empty lines follow to take any that
// waited.
void brailletestdisplay::serve() {
  constexpr auto tick = std::chrono::milliseconds(50);
  constexpr int nudgesafter = 4;
  std::string pending;
  int current = -1;
  int nudges = 0;
  // One tick in the past, so that the first send need not wait.
  auto lastsent = steady::now() - tick;
  for (;;) {
    bool due;
    {
      std::lock_guard lock(m);
      if (stopping) break;
      // Without a connection nothing is due, and commands stay queued.
      due = current >= 0 && (!outbox.empty() || nudges > 0);
    }
    int timeout_ms = -1;
    if (due) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(lastsent + tick - steady::now());
      // 20 ms after a send, about 30 ms remain. A time already past becomes 0, as a negative value
      // would make poll() wait without limit.
      timeout_ms = int(std::max<long long>(wait.count(), 0));
    }
    pollfd fds[3] = {{wakefd, POLLIN, 0}, {listenfd, POLLIN, 0}, {current, POLLIN, 0}};
    if (::poll(fds, current >= 0 ? 3 : 2, timeout_ms) < 0) continue;
    if (fds[0].revents) {
      // Reading resets the eventfd; otherwise poll() would keep returning at once.
      std::uint64_t count;
      (void)!::read(wakefd, &count, sizeof count);
    }
    if (fds[1].revents & POLLIN) {
      int accepted = ::accept4(listenfd, nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted >= 0) {
        if (current >= 0) ::close(current);
        current = accepted;
        // Half a line from the old connection must not run into the first line of the new one.
        pending.clear();
        // A starting driver takes no empty line in place of the size.
        nudges = 0;
        std::string size;
        {
          std::lock_guard lock(m);
          if (announce) size = "cells " + std::to_string(cells) + "\n";
        }
        if (!size.empty()) (void)!::send(current, size.data(), size.size(), MSG_NOSIGNAL);
        lastsent = steady::now();
        // The results in fds[2] belong to the former connection, so the new one is polled afresh.
        continue;
      }
    }
    if (current >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[4096];
      ssize_t got = ::recv(current, buffer, sizeof buffer, 0);
      if (got <= 0) {
        ::close(current);
        current = -1;
        continue;
      }
      pending.append(buffer, std::size_t(got));
      // One read may hold several lines or part of one; an unfinished rest stays in pending.
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        online(line);
      }
    }
    if (current >= 0 && steady::now() >= lastsent + tick) {
      std::string line;
      {
        std::lock_guard lock(m);
        if (!outbox.empty()) {
          line = outbox.front();
          outbox.pop_front();
          // Each command renews the four empty lines, which go out one per tick once outbox is
          // empty.
          nudges = nudgesafter;
        } else if (nudges > 0) {
          line = "\n";
          --nudges;
        }
      }
      if (!line.empty()) {
        (void)!::send(current, line.data(), line.size(), MSG_NOSIGNAL);
        lastsent = steady::now();
      }
    }
  }
  if (current >= 0) ::close(current);
}

// BRLTTY sends a Visual line, then a Braille line, for each update.
void brailletestdisplay::online(const std::string& line) {
  std::lock_guard lock(m);
  if (line.rfind("Visual", 0) == 0) {
    comingtext = unquote(line);
    comingat = steady::now();
  } else if (line.rfind("Braille", 0) == 0) {
    // Text and dots change together, so that a wait sees them match.
    shown = comingtext;
    shownat = comingat;
    dots = celldots(unquote(line));
    // Counts complete updates, which is what startbrltty() and waitnext() compare.
    ++lines;
    cv.notify_all();
  }
}
