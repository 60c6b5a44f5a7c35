// A braille display of our own for the tests and the benchmark: a private
// BRLTTY with its virtual display driver connects to a Unix socket we listen
// on, and we play the display at the other end of its text protocol. The
// application reaches that BRLTTY through BRLAPI_HOST; a user's own BRLTTY
// is never touched.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class brailletestdisplay {
 public:
  // Listens in folder (created) and picks a free BrlAPI number; sets
  // BRLAPI_HOST to it, so a client may look for BRLTTY before it starts.
  // BRLTTY renders text with texttable (the Czech one unless told).
  explicit brailletestdisplay(std::string folder, int cells = 40, std::string texttable = "cs");
  ~brailletestdisplay();
  brailletestdisplay(const brailletestdisplay&) = delete;
  brailletestdisplay& operator=(const brailletestdisplay&) = delete;

  // Starts BRLTTY and waits until it has connected to us, been told the
  // display's size, shown its first line and opened its BrlAPI socket.
  // False (with BRLTTY stopped) when that does not happen within 10 s.
  // Without the display, BRLTTY is not told the size and waits for it
  // (see resize) with only its BrlAPI socket open.
  bool startbrltty(bool withdisplay = true);
  // Kills BRLTTY at once, as a crash would, and reaps it.
  void killbrltty();
  // Stops BRLTTY where it is (SIGSTOP), as a hung one would, or lets it go on.
  void stallbrltty(bool stalled);
  bool brlttyrunning() const { return pid > 0; }

  // Sends a command line of the protocol ("passdots 0x0b", "key_enter",
  // "key_backspace", "route 3" (BRLTTY counts the cells from 0), "fwinrt")
  // in turn after those sent before; returns at once. Commands not sent
  // yet when BRLTTY is killed are dropped.
  void send(const std::string& command);

  // Tells BRLTTY the display's number of cells (the display comes up).
  void resize(int cells);

  // The latest lines BRLTTY sent: the text shown (UTF-8, as the client wrote
  // it) and the cells' dots (bit 0 is dot 1 ... bit 7 is dot 8).
  std::string visual();
  std::vector<int> braille();
  // The cell with dots 7 and 8 raised (BRLTTY's cursor), or -1.
  static int cursorcell(const std::vector<int>& dots);
  // A text (UTF-8) as the display's Visual line shows it: padded with
  // blanks to its cells.
  static std::string padded(const std::string& utf8, int cells = 40);

  // Waits until the latest text and dots make want true, at most bound;
  // returns whether they did. Blocks the calling thread only.
  using wish = std::function<bool(const std::string& visual, const std::vector<int>& dots)>;
  bool waitfor(const wish& want, std::chrono::milliseconds bound = std::chrono::seconds(10));
  // The same for the text alone.
  bool waitvisual(const std::string& text,
                  std::chrono::milliseconds bound = std::chrono::seconds(10));
  // Waits for the first display line whose text and dots come in after
  // this call, at most bound.
  bool waitnext(std::chrono::milliseconds bound = std::chrono::seconds(10));

  // When the text of the latest update arrived.
  std::chrono::steady_clock::time_point visualtime();

  std::string brlapihost() const { return ":" + std::to_string(number); }
  std::string logfile() const { return folder + "/brltty.log"; }

 private:
  void serve();
  void online(const std::string& line);

  std::string folder;
  int cells;  // under m
  std::string texttable;
  bool announce = true;  // under m: tell BRLTTY the size when it connects
  int number = 0;
  int listenfd = -1;
  int wakefd = -1;
  pid_t pid = 0;
  std::thread server;

  std::mutex m;
  std::condition_variable cv;
  bool stopping = false;          // under m
  std::deque<std::string> outbox;  // under m
  std::string shown;               // under m
  std::vector<int> dots;
  std::uint64_t lines = 0;
  std::chrono::steady_clock::time_point shownat;
  std::string comingtext;  // the serving thread's
  std::chrono::steady_clock::time_point comingat;
};
