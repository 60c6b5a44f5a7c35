// zelkra-bench: measures start-up, sound timing and speech latency in one
// run and prints one table. Run it from the build's bin folder.
#include <sys/resource.h>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench.h"
#include "ui/ui.h"

namespace {
// Set at the top of main, before the branches for child processes, as the sound server's child
// also loads its sounds.dat through benchbindir().
std::string bindir;
bool brief = false;
}

std::string benchbindir() { return bindir; }
bool benchbrief() { return brief; }

// Counts all threads of this process, but not its children. A single reading means little: callers
// take one before and one after and divide the difference by the wall time. With 2 s and 500000 us
// in the sums it gives 2.5.
double cpuseconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

std::string percentofcore(double percent) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f %% of a core", percent);
  return buf;
}

int main(int argc, char** argv) {
  // A relative argv[0] is resolved against the current folder, so this must come before anything
  // changes that folder, as the braille section does.
  bindir = std::filesystem::absolute(argv[0]).parent_path().string();
  // The children branch off here, before the defaults for the environment and before an
  // application object exists; the sound server's child makes its own.
  if (argc > 1 && std::strcmp(argv[1], "--startup-child") == 0) return benchstartupchild(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--sound-server-child") == 0) return benchsoundserverchild(argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("ALSOFT_DRIVERS", "null", 0);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    std::string run = (std::filesystem::temp_directory_path() / "zelkra-bench-run-XXXXXX").string();
    // mkdtemp writes the final name over the X's in run itself, so run is what gets exported. If
    // it fails, the variable stays unset.
    if (::mkdtemp(run.data())) ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  }

  // --section NAME runs one section only.
  const char* only = nullptr;
  // A new section needs its name here, or --section refuses it, and also a wanted() line below, or
  // it never runs.
  const char* const sections[] = {"startup", "input", "typing", "pauses", "sound", "speech", "braille", "game", "basic"};
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: zelkra-bench [--section NAME] [--brief]\nsections:");
    for (const char* name : sections) std::printf(" %s", name);
    std::printf(
        "\nsound: SOUND lengths (10, 50, 100 ms, the 21-tone sweep, the engine switch's pair), breaks,\n"
        "key -> first audible speech sample and the idle device's CPU, side by side on OpenAL's null\n"
        "output and through a private PulseAudio server (needs pulseaudio and parec) and a private\n"
        "PipeWire (needs pipewire, wireplumber and pipewire-pulse), and each server killed mid-SOUND and\n"
        "started again.\n"
        "basic: three programs (a statement-heavy loop, string building, GOSUBs) in this interpreter, in\n"
        "Bywater BASIC (bwbasic) and in PC-BASIC (pcbasic), a pass of each timed side by side, start-up taken off.\n"
        "--brief: the basic section's runs short, its figures rough (the test suite's smoke run).\n"
        "Run it from the build's bin folder. The machine's load shows in the figures.\n");
    return 0;
  }
  if (argc > 2 && std::strcmp(argv[1], "--section") == 0) {
    only = argv[2];
    if (std::find_if(std::begin(sections), std::end(sections),
                     [&](const char* name) { return std::strcmp(name, only) == 0; }) == std::end(sections)) {
      std::fprintf(stderr, "zelkra-bench: no section %s (see --help)\n", only);
      // 2 tells a wrong name apart from 1, a run with a row that is not ok.
      return 2;
    }
  }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--brief") == 0) brief = true;
  auto wanted = [&](const char* name) { return only == nullptr || std::strcmp(only, name) == 0; };

  benchtable table;
  // Runs before the application object is made; the sections in the block below run while it
  // exists.
  if (wanted("startup")) benchstartup(table);
  {
    // Qt keeps a reference to this count, so it is declared before app and outlives it. At 1, Qt
    // sees the program's name and none of the benchmark's options.
    int appargc = 1;
    ZelkraApplication app(appargc, argv);
    if (wanted("input")) benchinput(table);
    if (wanted("typing")) benchtyping(table);
    if (wanted("pauses")) benchpauses(table);
    if (wanted("sound")) benchsound(table);
    if (wanted("speech")) benchspeech(table);
    if (wanted("braille")) benchbraille(table);
    if (wanted("game")) benchgame(table);
    if (wanted("basic")) benchbasic(table);
  }

  std::size_t w = 10;
  for (const auto& r : table) w = std::max(w, r.what.size());
  std::printf("%-*s  %-28s  %-16s  %s\n", int(w), "measure", "measured", "target", "ok");
  bool allok = true;
  for (const auto& r : table) {
    std::printf("%-*s  %-28s  %-16s  %s\n", int(w), r.what.c_str(), r.measured.c_str(),
                r.target.c_str(), r.target.empty() ? "" : (r.ok ? "yes" : "NO"));
    // Rows without a target count too: "BRLTTY cannot start" shows an empty last column, yet makes
    // the exit status 1.
    allok = allok && r.ok;
  }
  // The sound and speech threads are still about when the process ends:
  // leave without running static destructors under them.
  std::fflush(nullptr);
  std::_Exit(allok ? 0 : 1);
}
