// The system voice over libspeechd. libspeechd waits for replies without a
// timeout and misses a dead server, so its calls run on a worker thread of
// ours and a monitor thread gives up on a call after 2 s or when the socket
// hangs up; the worker stuck in that call is abandoned with its connection.
#include "voices/systemvoice.h"

#include <libspeechd.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "formats/cp1250.h"
#include "ui/ui.h"

bool systemvoiceautospawn = true;

namespace {

using steady = std::chrono::steady_clock;
constexpr auto calltimeout = std::chrono::seconds(2);
// After a purge the service reports each dropped message at once; this is
// the longest it may take.
constexpr auto purgebound = std::chrono::seconds(2);
constexpr auto pinginterval = std::chrono::seconds(2);

// A generous bound on speaking a text: far slower than any voice.
steady::duration speakingbound(std::size_t bytes) {
  return std::chrono::seconds(10) + std::chrono::milliseconds(250) * long(bytes);
}

std::atomic<speechservicetracehook> servicetrace{nullptr};

// What the voice on the UI thread has queued and not yet heard the end of,
// by serial. The voice's start is the first begin while nothing spoke, its
// end the end of the last utterance queued: a wait for the end of speech
// then ends only once its own text (and all queued before it) has ended.
// An event of an utterance not queued here (one of a connection given up
// before this voice was made, reported late) is not this voice's and is
// dropped, so a freshly connected voice's wait cannot end on it.
struct uiside {
  systemvoice* voice = nullptr;
  std::set<std::uint64_t> outstanding;
  bool streaming = false;
};
uiside uivoice;  // UI thread only

void onuievent(std::uint64_t serial, bool start) {
  if (uivoice.voice == nullptr || uivoice.outstanding.count(serial) == 0) return;
  if (start) {
    if (uivoice.streaming) return;
    uivoice.streaming = true;
    if (uivoice.voice->startstream) uivoice.voice->startstream();
    return;
  }
  uivoice.outstanding.erase(serial);
  if (!uivoice.outstanding.empty()) return;
  // The last one: a voice that never began (a dropped text) still starts
  // before it ends, as every utterance does.
  if (!uivoice.streaming && uivoice.voice->startstream) uivoice.voice->startstream();
  uivoice.streaming = false;
  if (uivoice.voice->endstream) uivoice.voice->endstream();
}

void postevent(std::uint64_t serial, bool start) {
  posttoui([serial, start] { onuievent(serial, start); });
}

void postfailure(const std::string& reason) {
  posttoui([reason] { reportexception(std::runtime_error(reason)); });
}

struct command {
  enum kind { connect, say, cancel, ping } what = connect;
  std::string utf8;
  bool ssml = false;
  std::uint64_t serial = 0;
  bool quiet = false;
};

struct utterance {
  bool started = false;
  steady::time_point deadline;
};

class dispatcher {
 public:
  static dispatcher& instance() {
    static dispatcher* one = new dispatcher;  // threads may outlive exit; never destroyed
    return *one;
  }

  void post(command c) {
    std::lock_guard lock(m);
    if (c.what == command::say) utts[c.serial] = utterance{false, steady::now() + speakingbound(c.utf8.size())};
    commands.push_back(std::move(c));
    startworker();
    cv.notify_all();
    wakemonitor();
  }

  // Drops the says not sent yet; their utterances end here.
  void dropqueued() {
    std::lock_guard lock(m);
    for (auto it = commands.begin(); it != commands.end();) {
      if (it->what == command::say) {
        finish(it->serial);
        it = commands.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::uint64_t newserial() { return ++serials; }

  // The language the texts said from now on are in; each connection is
  // given it before its next text.
  void setlanguage(const std::string& code) {
    std::lock_guard lock(m);
    language = code;
  }

  // Gives up the connection, if any, quietly, and opens a new one.
  void reconnect() {
    {
      std::lock_guard lock(m);
      if (workeralive || conn != nullptr) fail("", true);
    }
    command c;
    c.quiet = true;
    post(c);
  }

  // An utterance that never reaches the service.
  void endnow(std::uint64_t serial) {
    std::lock_guard lock(m);
    postevent(serial, true);
    postevent(serial, false);
  }

 private:
  dispatcher() {
    wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::thread([this] { monitor(); }).detach();
  }

  void wakemonitor() {
    std::uint64_t one = 1;
    if (wakefd >= 0) (void)!write(wakefd, &one, sizeof one);
  }

  void startworker() {
    if (workeralive) return;
    workeralive = true;
    std::uint64_t mylink = link;
    std::thread([this, mylink] { worker(mylink); }).detach();
  }

  // Under m: ends one utterance with its start (if not reported) and its end.
  void finish(std::uint64_t serial) {
    auto it = utts.find(serial);
    if (it == utts.end()) return;
    if (!it->second.started) postevent(serial, true);
    postevent(serial, false);
    utts.erase(it);
    for (auto id = ids.begin(); id != ids.end();) {
      if (id->second == serial)
        id = ids.erase(id);
      else
        ++id;
    }
  }

  // Under m: the connection is given up; every wait on the voice ends.
  void fail(const std::string& reason, bool quiet) {
    ++link;
    workeralive = false;
    conn = nullptr;
    connfd = -1;
    incall = false;
    for (const command& c : commands)
      if (c.what == command::say) finish(c.serial);
    commands.clear();
    while (!utts.empty()) finish(utts.begin()->first);
    ids.clear();
    early.clear();
    if (!quiet && !failureshown) {
      failureshown = true;
      postfailure(reason);
    }
    cv.notify_all();
  }

  // Under m: a libspeechd call made with m released. False when the call was
  // given up meanwhile (this worker is abandoned).
  template <typename F>
  bool call(std::unique_lock<std::mutex>& lock, std::uint64_t mylink, bool quiet, F&& f) {
    incall = true;
    callquiet = quiet;
    callstart = steady::now();
    wakemonitor();
    lock.unlock();
    f();
    lock.lock();
    if (link != mylink) return false;
    incall = false;
    return true;
  }

  void handle(std::uint64_t serial, int type) {
    auto it = utts.find(serial);
    if (it == utts.end()) return;
    if (type == SPD_EVENT_BEGIN) {
      if (!it->second.started) {
        it->second.started = true;
        postevent(serial, true);
      }
    } else if (type == SPD_EVENT_END || type == SPD_EVENT_CANCEL) {
      finish(serial);
    }
  }

  static void onevent(size_t msgid, size_t, SPDNotificationType type) {
    if (speechservicetracehook trace = servicetrace.load(std::memory_order_acquire)) {
      if (type == SPD_EVENT_BEGIN) trace(speechserviceevent::begun);
      if (type == SPD_EVENT_END) trace(speechserviceevent::ended);
      if (type == SPD_EVENT_CANCEL) trace(speechserviceevent::cancelled);
    }
    dispatcher& d = instance();
    std::lock_guard lock(d.m);
    auto id = d.ids.find(int(msgid));
    if (id != d.ids.end()) {
      d.handle(id->second, type);
      return;
    }
    // Reported before spd_say returned its id.
    if (d.early.size() > 1000) d.early.clear();
    d.early[int(msgid)].push_back(type);
  }

  void worker(std::uint64_t mylink) {
    SPDConnection* mine = nullptr;
    bool ssml = false;
    std::string spokenlanguage;  // what this connection was given; "" the service's own
    std::unique_lock lock(m);
    for (;;) {
      if (link != mylink) break;
      if (commands.empty()) {
        cv.wait(lock);
        continue;
      }
      command c = std::move(commands.front());
      commands.pop_front();
      if (c.what == command::say && utts.count(c.serial) == 0) continue;
      if (mine == nullptr) {
        char* error = nullptr;
        bool alive = call(lock, mylink, c.quiet, [&] {
          // Start-up only connects to a running service; starting one waits
          // until there is something to say.
          mine = spd_open2("zelkra", "speech", nullptr, SPD_MODE_THREADED, nullptr,
                           systemvoiceautospawn && !c.quiet ? 1 : 0, &error);
          if (mine != nullptr) {
            mine->callback_begin = &dispatcher::onevent;
            mine->callback_end = &dispatcher::onevent;
            mine->callback_cancel = &dispatcher::onevent;
            if (spd_set_notification_on(mine, SPD_BEGIN) != 0 ||
                spd_set_notification_on(mine, SPD_END) != 0 ||
                spd_set_notification_on(mine, SPD_CANCEL) != 0) {
              spd_close(mine);
              mine = nullptr;
            }
          }
        });
        std::string why = error ? error : "";
        free(error);
        if (!alive) break;
        if (mine == nullptr) {
          fail("The speech service cannot be reached" + (why.empty() ? std::string(".") : ": " + why),
               c.quiet);
          break;
        }
        conn = mine;
        connfd = mine->socket;
        wakemonitor();
      }
      if (c.what == command::say) {
        int id = -1;
        bool modeok = true;
        const std::string wanted = language;
        bool alive = call(lock, mylink, false, [&] {
          // A language the service's voice lacks leaves its voice as it was.
          if (!wanted.empty() && wanted != spokenlanguage && spd_set_language(mine, wanted.c_str()) == 0)
            spokenlanguage = wanted;
          if (ssml != c.ssml) {
            modeok = spd_set_data_mode(mine, c.ssml ? SPD_DATA_SSML : SPD_DATA_TEXT) == 0;
            if (modeok) ssml = c.ssml;
          }
          if (modeok) id = spd_say(mine, SPD_MESSAGE, c.utf8.c_str());
        });
        if (!alive) break;
        if (id < 0) {
          finish(c.serial);
          if (!failureshown) {
            failureshown = true;
            postfailure("The speech service refused the text.");
          }
          continue;
        }
        failureshown = false;
        ids[id] = c.serial;
        auto seen = early.find(id);
        if (seen != early.end()) {
          for (int type : seen->second) handle(c.serial, type);
          early.erase(seen);
        }
      } else if (c.what == command::ping) {
        // A question whose answer libspeechd checks before parsing: calls that
        // parse a text answer (the output module's name) crash in this version
        // when the service has just died and the answer is missing.
        int answer = 0;
        if (!call(lock, mylink, false, [&] { answer = spd_set_notification_on(mine, SPD_END); }))
          break;
        if (answer != 0) {
          fail("The speech service has closed the connection.", false);
          break;
        }
      } else if (c.what == command::cancel) {
        if (!call(lock, mylink, false, [&] { spd_cancel(mine); })) break;
        auto bound = steady::now() + purgebound;
        for (auto& [serial, u] : utts)
          if (u.deadline > bound) u.deadline = bound;
        wakemonitor();
      }
    }
    lock.unlock();
    // Abandoned: the connection is ours alone to close, off every other thread.
    if (mine != nullptr) spd_close(mine);
  }

  void monitor() {
    std::unique_lock lock(m);
    for (;;) {
      auto now = steady::now();
      auto next = now + std::chrono::hours(1);
      if (incall) next = std::min(next, callstart + calltimeout);
      for (const auto& [serial, u] : utts) next = std::min(next, u.deadline);
      // A service that died may leave our socket open in its speech module, so
      // the socket never hangs up: while speech is under way the service is
      // asked something every few seconds, and a call gets 2 s to answer.
      if (!utts.empty() && !incall && link == pinglink) {
        if (now >= lastping + pinginterval) {
          lastping = now;
          command ping;
          ping.what = command::ping;
          commands.push_back(ping);
          startworker();
          cv.notify_all();
        }
        next = std::min(next, lastping + pinginterval);
      }
      pinglink = link;
      int fd = connfd;
      lock.unlock();
      auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
      pollfd fds[2] = {{wakefd, POLLIN, 0}, {fd, POLLRDHUP, 0}};
      ::poll(fds, fd >= 0 ? 2 : 1, int(std::max<long long>(0, std::min<long long>(wait_ms, 3600000))));
      if (fds[0].revents & POLLIN) {
        std::uint64_t n;
        (void)!read(wakefd, &n, sizeof n);
      }
      lock.lock();
      now = steady::now();
      if (fd >= 0 && fd == connfd && (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        fail("The speech service has closed the connection.", false);
        continue;
      }
      if (incall && now >= callstart + calltimeout) {
        fail("The speech service is not answering.", callquiet);
        continue;
      }
      std::vector<std::uint64_t> late;
      for (const auto& [serial, u] : utts)
        if (u.deadline <= now) late.push_back(serial);
      for (auto serial : late) finish(serial);
    }
  }

  std::mutex m;
  std::condition_variable cv;
  std::deque<command> commands;
  SPDConnection* conn = nullptr;
  int connfd = -1;
  std::uint64_t link = 0;
  bool workeralive = false;
  bool incall = false;
  bool callquiet = false;
  steady::time_point callstart;
  std::map<std::uint64_t, utterance> utts;
  std::map<int, std::uint64_t> ids;
  std::map<int, std::vector<int>> early;
  bool failureshown = false;
  std::uint64_t serials = 0;
  int wakefd = -1;
  steady::time_point lastping;
  std::uint64_t pinglink = 0;
  std::string language;
};

class speechdispatchervoice final : public systemvoice {
 public:
  speechdispatchervoice() { uivoice = uiside{this, {}, false}; }
  ~speechdispatchervoice() override {
    if (uivoice.voice == this) uivoice = uiside{};
  }
  void connect() override { dispatcher::instance().reconnect(); }
  void setlanguage(const std::string& code) override { dispatcher::instance().setlanguage(code); }
  void speak(const std::string& text, speakoptions options) override {
    dispatcher& d = dispatcher::instance();
    if (options.purge) {
      d.dropqueued();
      command c;
      c.what = command::cancel;
      d.post(c);
    }
    if (text.empty()) {
      if (!options.purge) {
        const std::uint64_t serial = d.newserial();
        uivoice.outstanding.insert(serial);
        d.endnow(serial);
      }
      return;
    }
    command c;
    c.what = command::say;
    c.ssml = options.ssml;
    c.utf8 = cp1250toutf8(text);
    if (c.ssml) c.utf8 = "<speak>" + c.utf8 + "</speak>";
    c.serial = d.newserial();
    uivoice.outstanding.insert(c.serial);
    d.post(std::move(c));
  }
};

}  // namespace

void setspeechservicetrace(speechservicetracehook hook) { servicetrace.store(hook, std::memory_order_release); }

std::unique_ptr<systemvoice> createspeechdispatchervoice() {
  return std::make_unique<speechdispatchervoice>();
}
