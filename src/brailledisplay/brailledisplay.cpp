// The braille display over BrlAPI. One worker thread owns the connection and
// makes every BrlAPI call: a BRLTTY that hangs holds only the worker, and one
// that dies or restarts ends the call with an error, after which the worker
// tries again every second; a request left unanswered is ended after a few
// seconds the same way (answerwatch). The UI thread only leaves wishes under
// a lock and wakes the worker; keys come back as events posted to the UI
// thread.
#include "brailledisplay/brailledisplay.h"

#include <brlapi.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "formats/cp1250.h"
#include "modulestate/modulestate.h"
#include "ui/ui.h"

std::function<void(const braillekey&)> braillekeyhandler;

namespace {
// The hook is set by the code that follows the windows; a fresh start has no
// windows to hand the keys to. The connection's worker is the thread's own
// object (worker::instance) and follows the wishes given to it.
const bool registered = registerreset([] { braillekeyhandler = nullptr; });
}  // namespace

int brailleviewstart(int start, int length, int cells, int cursor, bool cursormoved) {
  if (cells <= 0) return 0;
  if (cursor >= 0 && cursormoved && (cursor < start || cursor >= start + cells))
    return cursor / cells * cells;
  int last = std::max(length - 1, 0) / cells * cells;
  if (start > last) return last;
  if (start < 0) return 0;
  return start / cells * cells;
}

int braillepan(int start, int length, int cells, int step) {
  if (cells <= 0) return 0;
  int last = std::max(length - 1, 0) / cells * cells;
  switch (step) {
    case -2:
      return 0;
    case 2:
      return last;
    case -1:
      return std::max(start - cells, 0);
    case 1:
      return start + cells <= last ? start + cells : start;
  }
  return start;
}

namespace {

constexpr int retry_ms = 1000;
// BRLTTY 6.5 writes each packet in two writes (its header, then its body),
// from two threads with nothing between them: the answers to requests from
// its server's thread, the news that a display came up or changed from its
// core's. The two can interleave on one connection, and the library, having
// read a header with the other packet's length, then waits for bytes that
// never come: seen as the worker left for good in a request when a display
// came up just as the terminal was being left, the display showing nothing
// of ours from then on. A request that has had no answer for this long is
// ended by shutting its socket down: the call fails as on a lost
// connection, and the worker connects anew.
constexpr int answer_ms = 3000;
// More cells than any display has: a size beyond is a garbled answer.
constexpr unsigned maxcells = 1000;

// The display's keys are the user's input as the keyboard's are: held,
// like those, while a pause of a key handler or of the game holds input.
void postkey(const braillekey& key) {
  postasinput([key] {
    if (braillekeyhandler) braillekeyhandler(key);
  });
}

// What the UI thread asked for.
struct wishes {
  bool enabled = false;
  bool focused = false;
  unsigned long windowid = 0;
  std::string line;
  int cursor = -1;
  bool fromend = false;
  std::uint64_t serial = 0;  // counts the lines asked for
};

// The keys the application takes from BRLTTY; every other key stays
// BRLTTY's (its menus, speech, switching consoles).
constexpr brlapi_keyCode_t cmd(brlapi_keyCode_t c) { return BRLAPI_KEY_TYPE_CMD | c; }
constexpr brlapi_keyCode_t sym(brlapi_keyCode_t c) { return BRLAPI_KEY_TYPE_SYM | c; }
// Typed dots and routing keys, whatever the dots or the cell.
const brlapi_keyCode_t blocks[] = {cmd(BRLAPI_KEY_CMD_PASSDOTS), cmd(BRLAPI_KEY_CMD_ROUTE)};
// Single keys, with any modifier flags.
const brlapi_keyCode_t singles[] = {
    sym(BRLAPI_KEY_SYM_LINEFEED), sym(BRLAPI_KEY_SYM_BACKSPACE), sym(BRLAPI_KEY_SYM_DELETE),
    sym(BRLAPI_KEY_SYM_ESCAPE),   sym(BRLAPI_KEY_SYM_LEFT),      sym(BRLAPI_KEY_SYM_RIGHT),
    sym(BRLAPI_KEY_SYM_UP),       sym(BRLAPI_KEY_SYM_DOWN),      sym(BRLAPI_KEY_SYM_HOME),
    sym(BRLAPI_KEY_SYM_END),      sym(' '),                      cmd(BRLAPI_KEY_CMD_FWINLT),
    cmd(BRLAPI_KEY_CMD_FWINRT),   cmd(BRLAPI_KEY_CMD_FWINLTSKIP), cmd(BRLAPI_KEY_CMD_FWINRTSKIP),
    cmd(BRLAPI_KEY_CMD_HWINLT),   cmd(BRLAPI_KEY_CMD_HWINRT),    cmd(BRLAPI_KEY_CMD_LNBEG),
    cmd(BRLAPI_KEY_CMD_LNEND),    cmd(BRLAPI_KEY_CMD_LNUP),      cmd(BRLAPI_KEY_CMD_LNDN),
    cmd(BRLAPI_KEY_CMD_TOP),      cmd(BRLAPI_KEY_CMD_BOT),       cmd(BRLAPI_KEY_CMD_TOP_LEFT),
    cmd(BRLAPI_KEY_CMD_BOT_LEFT), cmd(BRLAPI_KEY_CMD_HOME),      cmd(BRLAPI_KEY_CMD_RETURN),
};

// BRLTTY shows, of the clients on one terminal, the one of the highest
// priority, and of those the one that took the terminal last. A screen
// reader (Orca) takes the session's terminal once at its start, at the
// default priority; above it, the application is shown while its window is
// active also when the screen reader starts again after it.
constexpr brlapi_param_clientPriority_t ownpriority = BRLAPI_PARAM_CLIENT_PRIORITY_DEFAULT + 20;

// Watches one request at a time from a thread of its own, since the worker
// is inside the library's call while it waits.
class answerwatch {
 public:
  answerwatch() { std::thread([this] { run(); }).detach(); }

  void begin(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return;
    std::lock_guard lock(m);
    watched = fd;
    inode = st.st_ino;
    since = std::chrono::steady_clock::now();
    ++serial;
    cv.notify_one();
  }

  // Before the connection's socket is closed: a socket shut down after that
  // could be another's with the same number.
  void end() {
    std::lock_guard lock(m);
    watched = -1;
  }

 private:
  void run() {
    std::unique_lock lock(m);
    for (;;) {
      cv.wait(lock, [&] { return watched >= 0; });
      const std::uint64_t request = serial;
      const auto deadline = since + std::chrono::milliseconds(answer_ms);
      if (cv.wait_until(lock, deadline, [&] { return watched < 0 || serial != request; })) continue;
      // The library closes the socket itself on an error BRLTTY reports:
      // the number is shut down only while it is still the same socket.
      struct stat st {};
      if (::fstat(watched, &st) == 0 && st.st_ino == inode) {
        ::shutdown(watched, SHUT_RDWR);
        std::fprintf(stderr, "zelkra: BRLTTY left a request unanswered for %d s; connecting again\n",
                     answer_ms / 1000);
      }
      watched = -1;
    }
  }

  std::mutex m;
  std::condition_variable cv;
  int watched = -1;  // the socket a request waits on; -1: none
  ino_t inode = 0;
  std::chrono::steady_clock::time_point since;
  std::uint64_t serial = 0;
};

class worker {
 public:
  static worker& instance() {
    static worker* one = new worker;  // the thread outlives exit; never destroyed
    return *one;
  }

  template <typename F>
  void change(F&& f) {
    {
      std::lock_guard lock(m);
      f(wanted);
    }
    std::uint64_t one = 1;
    (void)!write(wakefd, &one, sizeof one);
  }

  std::atomic<int> cellsinuse{0};

 private:
  // Every call that waits for BRLTTY's answer runs inside one.
  struct request {
    explicit request(worker& w_) : w(w_) { w.watch.begin(w.fd); }
    ~request() { w.watch.end(); }
    request(const request&) = delete;
    request& operator=(const request&) = delete;
    worker& w;
  };

  worker() {
    wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::thread([this] { run(); }).detach();
  }

  // Sleeps until the UI thread wakes us, BRLTTY sends something (in tty
  // mode), or timeout_ms (-1: no timeout) has passed.
  void sleep(int timeout_ms) {
    cellsinuse = intty ? cells : 0;
    pollfd fds[2] = {{wakefd, POLLIN, 0}, {fd, POLLIN, 0}};
    int n = intty ? 2 : 1;
    while (::poll(fds, n, timeout_ms) < 0 && errno == EINTR) {
    }
    std::uint64_t count;
    (void)!read(wakefd, &count, sizeof count);
  }

  void run() {
    // A write to a BRLTTY that has just died must fail, not end the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
      wishes w;
      {
        std::lock_guard lock(m);
        w = wanted;
      }
      if (!w.enabled) {
        if (intty) handback();
        disconnect();
        sleep(-1);
        continue;
      }
      if (handle == nullptr && !connect()) {
        auto wait = lasttry + std::chrono::milliseconds(retry_ms) - std::chrono::steady_clock::now();
        sleep(int(std::max<long long>(std::chrono::ceil<std::chrono::milliseconds>(wait).count(), 0)));
        continue;
      }
      // libbrlapi learns the display's size when the terminal is taken, and
      // refuses a write with a cursor beyond that size: a display that came
      // up or changed its size is taken anew.
      if (intty && (!w.focused || ttywindow != w.windowid || resized)) {
        cellsinuse = 0;
        if (!w.focused && !handback()) continue;
        int left;
        {
          request r(*this);
          left = brlapi__leaveTtyMode(handle);
          // The priority is ours again for the next time the terminal is taken.
          if (left >= 0 && lowered)
            left = setpriority(ownpriority);
          lowered = false;
        }
        if (left < 0 && fatal()) continue;
        intty = false;
      }
      if (!intty && w.focused) {
        if (!entertty(w.windowid)) {
          if (handle != nullptr) sleep(retry_ms);
          continue;
        }
        ttywindow = w.windowid;
        dirty = true;
      }
      if (intty && w.serial != shownserial) {
        const bool newtext = w.line != shown.line;
        bool moved = w.cursor != shown.cursor || newtext;
        shown = w;
        shownserial = w.serial;
        // A new text without a cursor (a message, a line just printed) is
        // read from its start, not from where the previous one was panned;
        // one reached by panning left past a line's start, from its end.
        if (newtext && shown.cursor < 0) start = shown.fromend ? braillepan(0, extent(), cells, 2) : 0;
        start = brailleviewstart(start, extent(), cells, shown.cursor, moved);
        dirty = true;
      }
      if (intty && dirty && !show()) continue;
      // Keys are read only in tty mode; out of it BRLTTY's packets wait in
      // the socket, and a lost connection shows when the display is taken.
      if (intty && !readkeys()) continue;
      if (intty && resized) continue;
      sleep(-1);
      if (intty) readkeys();
    }
  }

  // Before the display is given back. BRLTTY shows another client's line
  // again only when some client writes, so a screen reader's line written
  // while ours was shown stayed unseen after we let go: Orca wrote its line
  // for the window that had taken the focus 30 ms before the application
  // learnt it was no longer active, and the display kept the game's line
  // until Orca's next. With our priority off we no longer fill the terminal,
  // and a write of ours makes BRLTTY show whoever does. False when the
  // connection was lost.
  bool handback() {
    request r(*this);
    if (setpriority(BRLAPI_PARAM_CLIENT_PRIORITY_DISABLE) < 0) return !fatal();
    lowered = true;
    dirty = true;
    return show();
  }

  // Columns there are to show: the line, and the cursor just past its end.
  int extent() const { return std::max<int>(int(shown.line.size()), shown.cursor + 1); }

  bool connect() {
    // At most one try a second, also when a connection that was just made
    // is lost again at once.
    auto now = std::chrono::steady_clock::now();
    if (now < lasttry + std::chrono::milliseconds(retry_ms)) return false;
    lasttry = now;
    auto* h = static_cast<brlapi_handle_t*>(std::malloc(brlapi_getHandleSize()));
    if (h == nullptr) return false;
    brlapi_connectionSettings_t settings = BRLAPI_SETTINGS_INITIALIZER;
    int opened = brlapi__openConnection(h, &settings, nullptr);
    if (opened < 0) {
      std::free(h);
      return false;
    }
    handle = h;
    fd = opened;
    request r(*this);
    brlapi__setExceptionHandler(handle, &worker::onexception);
    // A call from within our later BrlAPI calls whenever the display
    // changes (comes up, goes, another cell count).
    sizewatch = brlapi__watchParameter(handle, BRLAPI_PARAM_DISPLAY_SIZE, 0, BRLAPI_PARAMF_GLOBAL,
                                       &worker::onsize, this, nullptr, 0);
    if (sizewatch == nullptr) {
      disconnect();
      return false;
    }
    // A BRLTTY without priorities shows the last client to take the
    // terminal: that is the application too, since it takes it anew at
    // every activation of its window.
    setpriority(ownpriority);
    return true;
  }

  int setpriority(brlapi_param_clientPriority_t priority) {
    return brlapi__setParameter(handle, BRLAPI_PARAM_CLIENT_PRIORITY, 0, 0, &priority, sizeof priority);
  }

  void disconnect() {
    if (handle == nullptr) return;
    // The library frees the watch only when the server answers this: a
    // connection that was lost keeps its few bytes.
    if (sizewatch != nullptr) {
      request r(*this);
      brlapi__unwatchParameter(handle, sizewatch);
    }
    sizewatch = nullptr;
    watch.end();
    brlapi__closeConnection(handle);
    std::free(handle);
    handle = nullptr;
    fd = -1;
    intty = false;
    lowered = false;
    cells = 0;
    cellsinuse = 0;
  }

  // After a failed call: true when the connection is gone (and dropped);
  // a refused request (a busy terminal, say) leaves it as it is.
  bool fatal() {
    bool lost = brlapi_errno == BRLAPI_ERROR_EOF ||
                (brlapi_errno == BRLAPI_ERROR_LIBCERR && brlapi_libcerrno != EINTR &&
                 brlapi_libcerrno != EAGAIN);
    if (lost) disconnect();
    return lost;
  }

  bool entertty(unsigned long windowid) {
    request r(*this);
    resized = false;
    // An X11 window: the session's focus teller shows us while the window
    // has the X focus. Otherwise the whole graphical session's terminal is
    // taken, and given back whenever the window loses the focus.
    int path[1] = {int(windowid)};
    if (brlapi__enterTtyModeWithPath(handle, path, windowid != 0 ? 1 : 0, nullptr) < 0) {
      fatal();
      return false;
    }
    intty = true;
    unsigned columns = 0, rows = 0;
    if (brlapi__getDisplaySize(handle, &columns, &rows) < 0) {
      if (!fatal()) {
        brlapi__leaveTtyMode(handle);
        intty = false;
      }
      return false;
    }
    int now = columns <= maxcells && rows <= maxcells ? int(columns * std::max(rows, 1u)) : 0;
    if (now != cells) {
      cells = std::min(now, int(maxcells));
      // Another width: the cursor's window is found anew.
      start = brailleviewstart(start, extent(), cells, shown.cursor, true);
    }
    if (brlapi__ignoreKeys(handle, brlapi_rangeType_all, nullptr, 0) < 0 ||
        brlapi__acceptKeys(handle, brlapi_rangeType_command, blocks, std::size(blocks)) < 0 ||
        brlapi__acceptKeys(handle, brlapi_rangeType_key, singles, std::size(singles)) < 0) {
      if (!fatal()) {
        brlapi__leaveTtyMode(handle);
        intty = false;
      }
      return false;
    }
    return true;
  }

  // Writes the window of the line that is in view, with the cursor if it is
  // there. False when the connection was lost.
  bool show() {
    if (resized) return true;  // the terminal is taken anew first, then shown
    request r(*this);
    dirty = false;
    cellsinuse = cells;
    if (cells <= 0) return true;
    std::string utf8;
    for (int i = 0; i < cells; ++i) {
      int column = start + i;
      char c = column < int(shown.line.size()) ? shown.line[column] : ' ';
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
      utf8 += cp1250toutf8(std::string_view(&c, 1));
    }
    brlapi_writeArguments_t args = BRLAPI_WRITEARGUMENTS_INITIALIZER;
    args.regionBegin = 1;
    args.regionSize = -cells;  // padded or cut to the display, should it differ
    args.text = utf8.c_str();
    args.textSize = int(utf8.size());
    args.charset = "UTF-8";
    int cursor = shown.cursor - start;
    args.cursor = shown.cursor >= 0 && cursor < cells ? cursor + 1 : BRLAPI_CURSOR_OFF;
    if (brlapi__write(handle, &args) < 0) return !fatal();
    return true;
  }

  // Handles every key that has arrived, then shows a panned window. False
  // when the connection was lost.
  bool readkeys() {
    request r(*this);
    while (handle != nullptr) {
      brlapi_keyCode_t code;
      int got = brlapi__readKeyWithTimeout(handle, 0, &code);
      if (got == 0) break;
      if (got < 0) {
        if (fatal()) return false;
        break;
      }
      onkey(code);
    }
    if (handle == nullptr) return false;
    return !dirty || show();
  }

  void onkey(brlapi_keyCode_t code) {
    brlapi_keyCode_t type = code & BRLAPI_KEY_TYPE_MASK;
    brlapi_keyCode_t value = code & BRLAPI_KEY_CODE_MASK;
    braillekey key;
    if (type == BRLAPI_KEY_TYPE_CMD) {
      brlapi_keyCode_t block = value & BRLAPI_KEY_CMD_BLK_MASK;
      unsigned argument = unsigned(value & BRLAPI_KEY_CMD_ARG_MASK);
      if (block == BRLAPI_KEY_CMD_PASSDOTS) {
        // Dots pressed together with the space bar are BRLTTY's commands,
        // not text.
        if (argument & BRLAPI_DOTC) return;
        key.what = argument == 0 ? braillekey::space : braillekey::typed;
        key.dots = int(argument & 0xFF);
      } else if (block == BRLAPI_KEY_CMD_ROUTE) {
        if (int(argument) >= cells) return;
        key.what = braillekey::route;
        key.column = start + int(argument);
      } else {
        switch (value) {
          case BRLAPI_KEY_CMD_LNUP: key.what = braillekey::lineup; break;
          case BRLAPI_KEY_CMD_LNDN: key.what = braillekey::linedown; break;
          case BRLAPI_KEY_CMD_TOP:
          case BRLAPI_KEY_CMD_TOP_LEFT: key.what = braillekey::top; break;
          case BRLAPI_KEY_CMD_BOT:
          case BRLAPI_KEY_CMD_BOT_LEFT: key.what = braillekey::bottom; break;
          case BRLAPI_KEY_CMD_HOME:
          case BRLAPI_KEY_CMD_RETURN: key.what = braillekey::tocursor; break;
          default: pan(value); return;
        }
      }
    } else {
      switch (value) {
        case BRLAPI_KEY_SYM_LINEFEED: key.what = braillekey::enter; break;
        case BRLAPI_KEY_SYM_BACKSPACE: key.what = braillekey::backspace; break;
        case BRLAPI_KEY_SYM_DELETE: key.what = braillekey::del; break;
        case BRLAPI_KEY_SYM_ESCAPE: key.what = braillekey::escape; break;
        case BRLAPI_KEY_SYM_LEFT: key.what = braillekey::left; break;
        case BRLAPI_KEY_SYM_RIGHT: key.what = braillekey::right; break;
        case BRLAPI_KEY_SYM_UP: key.what = braillekey::up; break;
        case BRLAPI_KEY_SYM_DOWN: key.what = braillekey::down; break;
        case BRLAPI_KEY_SYM_HOME: key.what = braillekey::home; break;
        case BRLAPI_KEY_SYM_END: key.what = braillekey::end; break;
        case ' ': key.what = braillekey::space; break;
        default: return;
      }
    }
    postkey(key);
  }

  void pan(brlapi_keyCode_t command) {
    int step = 0;
    switch (command) {
      case BRLAPI_KEY_CMD_FWINLT:
      case BRLAPI_KEY_CMD_FWINLTSKIP:
      case BRLAPI_KEY_CMD_HWINLT: step = -1; break;
      case BRLAPI_KEY_CMD_FWINRT:
      case BRLAPI_KEY_CMD_FWINRTSKIP:
      case BRLAPI_KEY_CMD_HWINRT: step = 1; break;
      case BRLAPI_KEY_CMD_LNBEG: step = -2; break;
      case BRLAPI_KEY_CMD_LNEND: step = 2; break;
      default: return;
    }
    int moved = braillepan(start, extent(), cells, step);
    if (moved != start) {
      start = moved;
      dirty = true;
    } else if (step == -1 || step == 1) {
      // Panning on past the line's edge goes on to the line above or below,
      // where the window has one.
      braillekey key;
      key.what = step < 0 ? braillekey::lineup : braillekey::linedown;
      key.panned = true;
      postkey(key);
    }
  }

  // The display changed (came up, went, another size). The value passed
  // here is not to be trusted: libbrlapi 0.8 hands some updates over in the
  // network's byte order. The size is asked for anew when the terminal is
  // taken again.
  static void onsize(brlapi_param_t, brlapi_param_subparam_t, brlapi_param_flags_t, void* priv,
                     const void*, size_t) {
    static_cast<worker*>(priv)->resized = true;
  }

  // An error BRLTTY reports for a request we sent: the library has closed
  // the connection already, and the call returns an error; we connect anew.
  static void BRLAPI_STDCALL onexception(brlapi_handle_t*, int, brlapi_packetType_t, const void*,
                                         size_t) {}

  std::mutex m;
  wishes wanted;  // under m
  int wakefd = -1;
  answerwatch watch;

  // The worker's own.
  brlapi_handle_t* handle = nullptr;
  brlapi_paramCallbackDescriptor_t sizewatch = nullptr;
  std::chrono::steady_clock::time_point lasttry;
  int fd = -1;
  bool intty = false;
  unsigned long ttywindow = 0;
  int cells = 0;
  bool resized = false;  // since the terminal was taken
  bool lowered = false;  // our priority is off while the display is given back
  wishes shown;
  std::uint64_t shownserial = 0;
  int start = 0;
  bool dirty = false;
};

}  // namespace

void brailledisplayenable(bool on) {
  worker::instance().change([on](wishes& w) { w.enabled = on; });
}

void brailledisplayfocus(bool focused, unsigned long windowid) {
  worker::instance().change([=](wishes& w) {
    w.focused = focused;
    w.windowid = windowid;
  });
}

void brailledisplayshow(const std::string& line, int cursor, bool fromend) {
  worker::instance().change([&](wishes& w) {
    w.line = line;
    w.cursor = cursor;
    w.fromend = fromend;
    ++w.serial;
  });
}

int brailledisplaycells() { return worker::instance().cellsinuse; }
