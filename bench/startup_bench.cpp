// Start-up to the main window shown, and the peak memory of a started
// application, measured in fresh child processes.
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/mainwindow.h"
#include "app/entry.h"
#include "base/settings.h"
#include "bench.h"
#include "ui/ui.h"

namespace {

// Measures start-up by running the bench binary again as a child, 15 times in a row. benchstartup
// reads the monotonic clock, forks and passes that reading on the command line; benchstartupchild
// builds the windows, waits until the main one is exposed and writes the elapsed time and its peak
// memory to a result file. The two readings can be subtracted because both processes use the same
// system-wide clock.
long long nowns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

}  // namespace

// argv: --startup-child <parent's clock at fork, ns> <result file>
int benchstartupchild(int argc, char** argv) {
  if (argc < 4) return 2;
  long long started = std::atoll(argv[2]);
  ZelkraApplication app(argc, argv);
  // A start-up message would wait for a user who is not there.
  messageboxhook = [](const std::string& text) {
    std::fprintf(stderr, "start-up message: %s\n", text.c_str());
  };
  // The running program is zelkra-bench, so the path of the application beside it is set by hand.
  appstate.executablepath = (std::filesystem::path(benchbindir()) / "zelkra").string();
  settingsstate.settingsfile = "zelkra.ini";  // in the child's own temporary folder
  createwindows();
  mainwindow->show();
  while (!mainwindow->windowHandle() || !mainwindow->windowHandle()->isExposed()) processmessages();
  processmessages();
  long long shown = nowns();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  if (FILE* f = std::fopen(argv[3], "w")) {
    std::fprintf(f, "%lld %ld\n", shown - started, ru.ru_maxrss);
    std::fclose(f);
  }
  // _exit runs no destructors and flushes no stdio buffers, so pending output is written out
  // first.
  std::fflush(nullptr);
  _exit(0);
}

void benchstartup(benchtable& table) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("zelkra-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::error_code ec;
  for (const char* file : {"sounds.dat", "czech.zbt", "czech.zky", "english.zky", "slovak.zky"})
    fs::copy_file(fs::path(benchbindir()) / file, dir / file, fs::copy_options::overwrite_existing,
                  ec);
  std::string self = (fs::path(benchbindir()) / "zelkra-bench").string();
  std::string result = (dir / "result").string();
  std::vector<double> ms;
  long maxkb = 0;
  for (int i = 0; i < 15; ++i) {
    // Read before fork, so the figure includes creating the process and loading the program.
    long long t0 = nowns();
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(2);
      std::string t = std::to_string(t0);
      execl(self.c_str(), self.c_str(), "--startup-child", t.c_str(), result.c_str(), nullptr);
      // Reached only if execl fails; leaving here keeps the forked copy from running on through
      // the parent's loop.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    long long ns = 0;
    long kb = 0;
    if (FILE* f = std::fopen(result.c_str(), "r")) {
      if (std::fscanf(f, "%lld %ld", &ns, &kb) != 2) ns = 0;
      std::fclose(f);
    }
    // Removed after each round, so a child that dies before writing leaves no file and the
    // previous result is not counted again.
    fs::remove(result, ec);
    if (ns > 0) {
      ms.push_back(double(ns) / 1e6);
      maxkb = std::max(maxkb, kb);
    }
  }
  fs::remove_all(dir, ec);
  if (ms.empty()) {
    table.push_back({"start-up to main window shown", "failed", "<= 250 ms", false});
    return;
  }
  std::sort(ms.begin(), ms.end());
  // With all 15 samples this is index 7, the middle one; an even count takes the upper of the two
  // middle values.
  double median = ms[ms.size() / 2], worst = ms.back();
  char buf[96];
  std::snprintf(buf, sizeof buf, "median %.0f ms, max %.0f ms", median, worst);
  table.push_back({"start-up to main window shown", buf, "<= 250 ms", median <= 250});
  std::snprintf(buf, sizeof buf, "%.1f MB", double(maxkb) / 1024.0);
  // The check uses whole kilobytes, 80 * 1024 = 81920, not the rounded text: 81940 would print as
  // 80.0 MB and still fail.
  table.push_back({"peak memory after start-up", buf, "<= 80 MB", maxkb <= 80 * 1024});
}
