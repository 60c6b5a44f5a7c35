// The braille display layer against a private BRLTTY whose virtual display
// is played by the test: what reaches the display's cells, the display's
// keys as the application receives them, panning, and a BRLTTY that is
// missing, dies or comes back.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "support/brailletestdisplay.h"
#include "brailledisplay/brailledisplay.h"
#include "ui/ui.h"
#include "support/testsupport.h"
#include "support/waits.h"

// libbrlapi frees a parameter watch only when a live server answers its
// removal; a BRLTTY that died keeps the watch's few bytes.
extern "C" const char* __lsan_default_suppressions() { return "leak:brlapi__watchParameter\n"; }

namespace {

constexpr int cells = 40;

std::string padded(const std::string& utf8) { return brailletestdisplay::padded(utf8, cells); }

std::vector<braillekey> keys;

// Waits in the event loop until count keys have arrived.
::testing::AssertionResult waitkeys(std::size_t count) {
  return testsupport::waitfor(std::to_string(count) + " keys from the display", [count] { return keys.size() >= count; },
                              10000, [] { return std::to_string(keys.size()) + " keys"; });
}


// Stands between the application and BRLTTY on a BrlAPI number of its own
// and passes every byte on, until told to lose BRLTTY's answers: then the
// application's requests go unanswered while its connection stays open, as
// when BRLTTY's two writers interleave their packets on one connection.
class brlapirelay {
 public:
  explicit brlapirelay(const std::string& target_) : target(socketpath(target_)) {
    for (int i = 0; i < 5000 && path.empty(); ++i) {
      std::string candidate = socketpath(":" + std::to_string(100 + (getpid() + 2500 + i) % 5000));
      if (std::filesystem::exists(candidate)) continue;
      listenfd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address = unixaddress(candidate);
      if (::bind(listenfd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(listenfd, 4) == 0) {
        path = candidate;
      } else {
        ::close(listenfd);
        listenfd = -1;
      }
    }
    wakefd = eventfd(0, EFD_CLOEXEC);
    server = std::thread([this] { serve(); });
  }
  ~brlapirelay() {
    stopping = true;
    std::uint64_t one = 1;
    (void)!::write(wakefd, &one, sizeof one);
    server.join();
    if (listenfd >= 0) ::close(listenfd);
    ::close(wakefd);
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  brlapirelay(const brlapirelay&) = delete;
  brlapirelay& operator=(const brlapirelay&) = delete;

  bool listening() const { return !path.empty(); }
  std::string host() const { return ":" + std::filesystem::path(path).filename().string(); }
  void loseanswers(bool lose) { losing = lose; }

 private:
  static std::string socketpath(const std::string& host) { return "/var/lib/BrlAPI/" + host.substr(1); }
  static sockaddr_un unixaddress(const std::string& where) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, where.c_str(), sizeof address.sun_path - 1);
    return address;
  }

  // One client at a time, as the application has: a new one ends the old.
  void serve() {
    int client = -1, brltty = -1;
    auto drop = [&] {
      if (client >= 0) ::close(client);
      if (brltty >= 0) ::close(brltty);
      client = brltty = -1;
    };
    while (!stopping) {
      pollfd fds[4] = {{wakefd, POLLIN, 0}, {listenfd, POLLIN, 0}, {client, POLLIN, 0}, {brltty, POLLIN, 0}};
      if (::poll(fds, client >= 0 ? 4 : 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) {
        int accepted = ::accept4(listenfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) continue;
        drop();
        client = accepted;
        brltty = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = unixaddress(target);
        if (::connect(brltty, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) drop();
        continue;
      }
      for (int side : {2, 3}) {
        if (client < 0 || !(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        ssize_t got = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
          drop();
          break;
        }
        if (side == 3 && losing) continue;
        (void)!::send(side == 2 ? brltty : client, buffer, std::size_t(got), MSG_NOSIGNAL);
      }
    }
    drop();
  }

  std::string target;
  std::string path;
  int listenfd = -1;
  int wakefd = -1;
  std::atomic<bool> losing{false};
  std::atomic<bool> stopping{false};
  std::thread server;
};

// The end of BRLTTY's log, which names the commands it did not know.
std::string logtail(const std::string& path) {
  std::string log = testsupport::readfile(path);
  return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
}

// Lets keys that should not come show up if they do.
void settle() { testsupport::pause_ms(300); }

}  // namespace

class BrailleDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The display is taken at the root of BRLTTY's terminals, as in a
    // session that names no terminal of its own.
    ::unsetenv("WINDOWPATH");
    ::unsetenv("XDG_VTNR");
    std::string root = std::filesystem::path(testsupport::workdir()).parent_path().string();
    display = std::make_unique<brailletestdisplay>(root + "/braille", cells);
  }
  static void TearDownTestSuite() {
    brailledisplayenable(false);
    display.reset();
  }
  void SetUp() override {
    keys.clear();
    // The fresh start before each test resets the hook.
    braillekeyhandler = [](const braillekey& key) { keys.push_back(key); };
    brailledisplayfocus(true, 0);
    brailledisplayenable(true);
    // Every test but the one of a BRLTTY started later begins with one running.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (!display->brlttyrunning() && test != "ABrlttyStartedLaterIsFoundAndShowsTheLatestLine") {
      ASSERT_TRUE(display->startbrltty()) << display->logfile();
    }
  }

  // Shows a line and waits until the display has it.
  void show(const std::string& line, int cursor, const std::string& expected) {
    brailledisplayshow(line, cursor);
    ASSERT_TRUE(display->waitvisual(padded(expected))) << "shown: " << display->visual();
  }

  static std::unique_ptr<brailletestdisplay> display;
};

std::unique_ptr<brailletestdisplay> BrailleDisplayTest::display;

// First, so that the layer starts looking for BRLTTY while there is none.
TEST_F(BrailleDisplayTest, ABrlttyStartedLaterIsFoundAndShowsTheLatestLine) {
  display->killbrltty();  // when run after others
  EXPECT_TRUE(testsupport::waitfor("the display to be let go", [] { return brailledisplaycells() == 0; }));
  brailledisplayshow("first", 0);
  brailledisplayshow("latest", 1);  // returns at once with nobody to write to
  ASSERT_TRUE(display->startbrltty()) << display->logfile();
  EXPECT_TRUE(display->waitfor([](const std::string& visual, const std::vector<int>& dots) {
    return visual == padded("latest") && brailletestdisplay::cursorcell(dots) == 1;
  })) << display->visual();
  EXPECT_EQ(brailledisplaycells(), cells);
}

// BRLTTY may take its socket's clients before its display is up (a display
// still starting, or plugged in later): the display shows the line once it is.
TEST_F(BrailleDisplayTest, ADisplayThatComesUpAfterTheConnectionShowsTheLine) {
  ASSERT_TRUE(display->startbrltty(false)) << display->logfile();
  brailledisplayshow("az displej naskoci", 3);
  testsupport::pause_ms(1500);  // a retry period: the layer connects meanwhile
  EXPECT_EQ(brailledisplaycells(), 0);
  display->resize(cells);
  EXPECT_TRUE(display->waitfor([](const std::string& visual, const std::vector<int>& dots) {
    return visual == padded("az displej naskoci") && brailletestdisplay::cursorcell(dots) == 3;
  })) << display->visual();
  EXPECT_EQ(brailledisplaycells(), cells);
}

// A request BRLTTY leaves unanswered (its answer lost, the connection still
// open) holds the display for a few seconds, not for good: the connection is
// given up and made anew, and the latest line shows.
TEST_F(BrailleDisplayTest, ARequestLeftUnansweredIsGivenUpAndTheLatestLineShows) {
  brlapirelay relay(display->brlapihost());
  ASSERT_TRUE(relay.listening());
  // Off, the layer holds no connection and looks for none: the host it
  // connects to is changed while it is asleep.
  auto connectto = [](const std::string& host) {
    brailledisplayenable(false);
    ASSERT_TRUE(testsupport::waitfor("the display to be let go", [] { return brailledisplaycells() == 0; }));
    ::setenv("BRLAPI_HOST", host.c_str(), 1);
    brailledisplayenable(true);
  };
  connectto(relay.host());
  show("pres prostrednika", 0, "pres prostrednika");
  relay.loseanswers(true);
  brailledisplayfocus(false, 0);  // leaving the terminal waits for an answer
  EXPECT_TRUE(testsupport::waitfor("the display to be let go", [] { return brailledisplaycells() == 0; }));
  settle();  // BRLTTY's answer comes, and is lost
  relay.loseanswers(false);
  brailledisplayfocus(true, 0);
  brailledisplayshow("po ztracene odpovedi", 0);
  EXPECT_TRUE(display->waitvisual(padded("po ztracene odpovedi"))) << display->visual();
  connectto(display->brlapihost());
  show("primo", 0, "primo");
}

TEST_F(BrailleDisplayTest, ShowsTheLineWithTheCursorOnItsCell) {
  struct Case {
    const char* name;
    std::string line;  // Windows-1250
    int cursor;
    std::string visual;  // UTF-8
    int cell;
  };
  const Case cases[] = {
      {"cursor inside", "sazka: 25", 7, "sazka: 25", 7},
      {"cursor past the end", "vklad", 5, "vklad", 5},
      {"no cursor", "bez kurzoru", -1, "bez kurzoru", -1},
      {"Czech letters", testsupport::cp("Sázka: 25 Kč, čeká se"), -1, "Sázka: 25 Kč, čeká se", -1},
      {"control bytes blank", "a\tb\x01" "c", 0, "a b c", 0},
      {"line longer than the cells, cursor in the first window",
       std::string(50, 'x'), 3, std::string(40, 'x'), 3},
  };
  for (const auto& c : cases) {
    brailledisplayshow(c.line, c.cursor);
    EXPECT_TRUE(display->waitfor([&](const std::string& visual, const std::vector<int>& dots) {
      return visual == padded(c.visual) && brailletestdisplay::cursorcell(dots) == c.cell;
    })) << c.name << ": shown " << display->visual() << ", cursor on "
        << brailletestdisplay::cursorcell(display->braille());
  }
}

TEST_F(BrailleDisplayTest, AnEightyColumnLineIsPannedAndFollowsTheCursor) {
  std::string line;
  for (int i = 0; i < 80; ++i) line += char(i < 40 ? 'a' + i % 26 : 'A' + i % 26);
  const std::string left = line.substr(0, 40), right = line.substr(40);

  show(line, 60, right);
  EXPECT_EQ(brailletestdisplay::cursorcell(display->braille()), 20);

  display->send("fwinlt");
  ASSERT_TRUE(display->waitvisual(padded(left)));
  // Past the line's start the window stays, and the application is asked
  // for the line above.
  display->send("fwinlt");
  display->send("route 3");
  ASSERT_TRUE(waitkeys(2)) << logtail(display->logfile());
  EXPECT_EQ(keys[0].what, braillekey::lineup);
  EXPECT_TRUE(keys[0].panned);
  EXPECT_EQ(keys[1].what, braillekey::route);
  EXPECT_EQ(keys[1].column, 3);
  EXPECT_EQ(display->visual(), padded(left));

  // The line shown again with its cursor where it was: the user's window stays.
  show(line, 60, left);
  display->send("fwinrt");
  ASSERT_TRUE(display->waitvisual(padded(right)));
  display->send("fwinrt");  // past the line's end: the line below is asked for
  display->send("route 3");
  ASSERT_TRUE(waitkeys(4));
  EXPECT_EQ(keys[2].what, braillekey::linedown);
  EXPECT_TRUE(keys[2].panned);
  EXPECT_EQ(keys[3].column, 43);

  // The cursor moving out of sight brings its window; within it, nothing moves.
  show(line, 5, left);
  EXPECT_EQ(brailletestdisplay::cursorcell(display->braille()), 5);
  show(line, 39, left);
  show(line, 40, right);
  display->send("lnbeg");
  ASSERT_TRUE(display->waitvisual(padded(left)));
  display->send("lnend");
  ASSERT_TRUE(display->waitvisual(padded(right)));

  // A new text without a cursor is read from its start; shown again, it
  // keeps the user's pan.
  const std::string other(line.rbegin(), line.rend());
  show(other, -1, other.substr(0, 40));
  display->send("fwinrt");
  ASSERT_TRUE(display->waitvisual(padded(other.substr(40))));
  show(other, -1, other.substr(40));

  // A line reached by panning left past the start of the one below is read
  // from its end; one shown again keeps its window.
  brailledisplayshow(line, -1, true);
  ASSERT_TRUE(display->waitvisual(padded(right))) << display->visual();
  brailledisplayshow(line, -1);
  show(std::string(30, 'k'), -1, std::string(30, 'k'));
  brailledisplayshow(line, -1);
  ASSERT_TRUE(display->waitvisual(padded(left))) << display->visual();
}

TEST_F(BrailleDisplayTest, TheDisplaysKeysArriveAsTheApplicationActsOnThem) {
  show("klavesy", 0, "klavesy");
  struct Case {
    const char* command;
    braillekey::kind what;
    int dots;
    int column;
  };
  const Case cases[] = {
      {"passdots 0x0b", braillekey::typed, 0x0b, 0},  // dots 1 2 4
      {"passdots 0xff", braillekey::typed, 0xff, 0},
      {"passchar 0x20", braillekey::space, 0, 0},
      {"key_enter", braillekey::enter, 0, 0},
      {"key_backspace", braillekey::backspace, 0, 0},
      {"key_cursor_left", braillekey::left, 0, 0},
      {"key_cursor_right", braillekey::right, 0, 0},
      {"key_cursor_up", braillekey::up, 0, 0},
      {"key_cursor_down", braillekey::down, 0, 0},
      {"key_home", braillekey::home, 0, 0},
      {"key_end", braillekey::end, 0, 0},
      {"key_delete", braillekey::del, 0, 0},
      {"key_escape", braillekey::escape, 0, 0},
      {"route 3", braillekey::route, 0, 3},
      // The reading keys, for the windows of several lines.
      {"lnup", braillekey::lineup, 0, 0},
      {"lndn", braillekey::linedown, 0, 0},
      {"top", braillekey::top, 0, 0},
      {"bot_left", braillekey::bottom, 0, 0},
      {"home", braillekey::tocursor, 0, 0},
  };
  for (const auto& c : cases) display->send(c.command);
  ASSERT_TRUE(waitkeys(std::size(cases)))
      << "only " << keys.size() << " keys; BRLTTY's log:\n" << logtail(display->logfile());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(keys[i].what, cases[i].what) << cases[i].command;
    EXPECT_EQ(keys[i].dots, cases[i].dots) << cases[i].command;
    EXPECT_EQ(keys[i].column, cases[i].column) << cases[i].command;
    EXPECT_FALSE(keys[i].panned) << cases[i].command;
  }
  // BRLTTY keeps its own commands, and a routing key past the cells is no key.
  keys.clear();
  display->send("csrtrk");
  display->send("route 45");
  settle();
  EXPECT_TRUE(keys.empty());
}

TEST_F(BrailleDisplayTest, ABrlttyThatHangsOrDiesNeverHoldsTheWindowAndComesBack) {
  struct Case {
    const char* name;
    std::function<void()> fault, recovery;
  };
  const Case cases[] = {
      {"hung", [] { display->stallbrltty(true); }, [] { display->stallbrltty(false); }},
      {"killed and restarted", [] { display->killbrltty(); },
       [] { ASSERT_TRUE(display->startbrltty()) << display->logfile(); }},
  };
  for (const auto& c : cases) {
    keys.clear();
    show(std::string("pred ") + c.name, 0, std::string("pred ") + c.name);
    c.fault();
    // The window goes on: every line is taken at once.
    for (int i = 0; i < 50; ++i) brailledisplayshow(std::string(c.name) + " " + std::to_string(i), 0);
    processmessages();
    c.recovery();
    EXPECT_TRUE(display->waitvisual(padded(std::string(c.name) + " 49")))
        << c.name << ": shown " << display->visual();
    display->send("passdots 0x01");
    ASSERT_TRUE(waitkeys(1)) << c.name;
    EXPECT_EQ(keys[0].dots, 0x01) << c.name;
  }
}

// BRLTTY without a screen to read does not redraw its own line when the
// display comes back to it, so what shows it is BRLTTY keeping the keys.
TEST_F(BrailleDisplayTest, LosingTheFocusOrTheSettingGivesTheDisplayAndItsKeysBack) {
  struct Case {
    const char* name;
    std::function<void()> giveback, takeagain;
  };
  const Case cases[] = {
      {"focus", [] { brailledisplayfocus(false, 0); }, [] { brailledisplayfocus(true, 0); }},
      {"setting", [] { brailledisplayenable(false); }, [] { brailledisplayenable(true); }},
  };
  for (const auto& c : cases) {
    keys.clear();
    show(std::string("pred ") + c.name, 0, std::string("pred ") + c.name);
    c.giveback();
    EXPECT_TRUE(testsupport::waitfor("the display to be let go", [] { return brailledisplaycells() == 0; })) << c.name;
    display->send("passdots 0x01");  // BRLTTY's now
    settle();
    c.takeagain();
    show(std::string("po ") + c.name, 0, std::string("po ") + c.name);
    EXPECT_EQ(brailledisplaycells(), cells);
    display->send("passdots 0x02");
    ASSERT_TRUE(waitkeys(1)) << c.name;
    settle();
    ASSERT_EQ(keys.size(), 1u) << c.name;
    EXPECT_EQ(keys[0].dots, 0x02) << c.name;
  }
}

TEST(BraillePanning, TheWindowStartsAtAMultipleOfTheCellsAndKeepsTheCursorInSight) {
  struct Case {
    const char* name;
    int start, length, cells, cursor;
    bool moved;
    int expected;
  };
  const Case cases[] = {
      {"cursor in sight stays", 0, 80, 40, 39, true, 0},
      {"cursor moved past the window", 0, 80, 40, 40, true, 40},
      {"cursor moved before the window", 40, 80, 40, 3, true, 0},
      {"cursor out of sight but not moved: the user's pan stays", 0, 80, 40, 60, false, 0},
      {"no cursor keeps the window", 40, 80, 40, -1, true, 40},
      {"line shrank below the window", 40, 30, 40, -1, false, 0},
      {"cursor just past a full window", 0, 41, 40, 40, true, 40},
      {"fewer cells: the cursor's window anew", 40, 80, 20, 45, true, 40},
      {"a start between windows is aligned", 30, 80, 40, -1, false, 0},
      {"no display", 40, 80, 0, 60, true, 0},
      {"empty line", 0, 0, 40, -1, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(brailleviewstart(c.start, c.length, c.cells, c.cursor, c.moved), c.expected) << c.name;
}

TEST(BraillePanning, PanningKeysStepByWholeWindowsAndStopAtTheEnds) {
  struct Case {
    const char* name;
    int start, length, cells, step, expected;
  };
  const Case cases[] = {
      {"right", 0, 80, 40, 1, 40},
      {"right at the end stays", 40, 80, 40, 1, 40},
      {"left", 40, 80, 40, -1, 0},
      {"left at the start stays", 0, 80, 40, -1, 0},
      {"to the last window of a ragged line", 0, 81, 40, 2, 80},
      {"to the first", 80, 81, 40, -2, 0},
      {"short line does not pan", 0, 12, 40, 1, 0},
      {"no display", 0, 80, 0, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(braillepan(c.start, c.length, c.cells, c.step), c.expected) << c.name;
}
