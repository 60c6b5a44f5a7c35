// The BASIC interpreter beside two others on the same programs: PC-BASIC
// (GW-BASIC-compatible, in Python) and Bywater BASIC. Each program is
// written once in the subset all three run, with its size in its first
// line (N); each interpreter runs it with an N that keeps it busy for a
// while, so that its start-up, timed on an empty program and taken off,
// is small beside the run. The figure compared is the time of one pass of
// the program's loop. Ours runs in this process with its output on the
// console's screen and no voice (the PRINT of one line at the end).
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/settings.h"
#include "basic/program.h"
#include "bench.h"
#include "console/screen.h"
#include "console/seams.h"

namespace {

namespace fs = std::filesystem;
using seconds = double;

struct benchprogram {
  const char* name;
  const char* what;
  const char* body;  // the lines after "10 N=..."
  long (*printed)(long n);  // what it prints for N
};

// Numbers stay below GW-BASIC's single precision's exact integers and
// strings below its 255 characters.
const benchprogram programs[] = {
    {"loop", "statement-heavy loop",
     "20 S=0\n"
     "30 FOR I=1 TO N\n"
     "40 A=I*2+1\n"
     "50 IF A>5 THEN S=S+1 ELSE S=S-1\n"
     "60 B=A-I\n"
     "70 NEXT I\n"
     "80 PRINT S\n"
     "90 END\n",
     [](long n) { return n - 4; }},
    {"strings", "string building",
     "20 T=0\n"
     "30 FOR I=1 TO N\n"
     "40 A$=\"\"\n"
     "50 FOR J=1 TO 20\n"
     "60 A$=A$+CHR$(65+J)+MID$(\"ZELKRA\",1+(J MOD 6),1)\n"
     "70 NEXT J\n"
     "80 T=T+LEN(A$)+LEN(LEFT$(A$,5))\n"
     "90 NEXT I\n"
     "100 PRINT T\n"
     "110 END\n",
     [](long n) { return 45 * n; }},
    {"gosub", "GOSUB-heavy",
     "20 C=0\n"
     "30 FOR I=1 TO N\n"
     "40 GOSUB 100\n"
     "50 GOSUB 100\n"
     "60 NEXT I\n"
     "70 PRINT C\n"
     "80 END\n"
     "100 C=C+1\n"
     "110 GOSUB 200\n"
     "120 RETURN\n"
     "200 C=C-1\n"
     "210 RETURN\n",
     [](long) { return 0L; }},
};

std::string source(const benchprogram& p, long n) { return "10 N=" + std::to_string(n) + "\n" + p.body; }
const std::string emptyprogram = "10 END\n";

seconds since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<seconds>(std::chrono::steady_clock::now() - t0).count();
}

// An interpreter that runs a program's text and says how long it took, or
// less than 0 when it failed (with why).
struct interpreter {
  const char* name;
  long firstn;        // the size of the first, measuring run
  seconds wanted;     // how long the measured run should take beyond start-up
  seconds (*run)(const std::string& text, std::string& failure);
  bool (*present)();
};

seconds runours(const std::string& text, std::string& failure) {
  clearscreen();
  resetconsole();
  const auto t0 = std::chrono::steady_clock::now();
  basicerror error;
  if (loadprogram(text, error)) error = runprogram();
  const seconds t = since(t0);
  if (error.kind != basicerrorkind::none) {
    failure = basicerrortext(error);
    return -1;
  }
  return t;
}

fs::path workdir() {
  static const fs::path dir = [] {
    std::string d = (fs::temp_directory_path() / "zelkra-bench-basic-XXXXXX").string();
    if (!::mkdtemp(d.data())) return fs::temp_directory_path();
    return fs::path(d);
  }();
  return dir;
}

// Runs a shell command in the work folder, timed from before the shell.
seconds runcommand(const std::string& command, std::string& failure) {
  const auto t0 = std::chrono::steady_clock::now();
  const int status = std::system(("cd '" + workdir().string() + "' && " + command).c_str());
  const seconds t = since(t0);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failure = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return -1;
  }
  return t;
}

seconds runpcbasic(const std::string& text, std::string& failure) {
  // PC-BASIC reads its program with CR LF line ends.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::ofstream(workdir() / "PROG.BAS", std::ios::binary) << crlf;
  return runcommand(
      "timeout 300 pcbasic --interface=none --run=PROG.BAS --quit=True --output=OUT.TXT </dev/null >/dev/null 2>&1",
      failure);
}

seconds runbwbasic(const std::string& text, std::string& failure) {
  std::ofstream(workdir() / "prog.bas", std::ios::binary) << text;
  // At the end of its program Bywater BASIC reads commands: the empty input ends it.
  return runcommand("timeout 300 bwbasic prog.bas </dev/null >out.txt 2>&1", failure);
}

bool always() { return true; }
bool haspcbasic() { return fs::exists("/usr/bin/pcbasic"); }
bool hasbwbasic() { return fs::exists("/usr/bin/bwbasic"); }

// The time of one pass of the program's loop, in seconds, or < 0.
seconds perpass(const interpreter& in, const benchprogram& p, seconds startup, std::string& failure) {
  long n = in.firstn;
  for (int attempt = 0; attempt < 6; ++attempt) {
    const seconds t = in.run(source(p, n), failure);
    if (t < 0) return -1;
    const seconds busy = t - startup;
    // Long enough: a run of at least two thirds of the time wanted.
    if (busy >= in.wanted * 2 / 3) {
      // Ours must have run the whole program: its one line is the screen's.
      if (in.run == runours) {
        std::string shown;
        for (const std::string& line : consolestate.screenlines)
          if (line.find_first_not_of(' ') != std::string::npos)
            shown += line.substr(line.find_first_not_of(' '), line.find_last_not_of(' ') + 1 - line.find_first_not_of(' '));
        if (shown != std::to_string(p.printed(n))) {
          failure = "printed \"" + shown + "\", not " + std::to_string(p.printed(n));
          return -1;
        }
      }
      return busy / double(n);
    }
    const double scale = busy > 0 ? in.wanted / busy : 16;
    n = long(double(n) * std::min(16.0, std::max(1.5, scale)));
  }
  failure = "runs stayed shorter than wanted";
  return -1;
}

std::string format(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

}  // namespace

void benchbasic(benchtable& table) {
  // The output goes to the screen only: no voice waits for a line.
  const bool voice = settingsstate.voiceallowed, system = settingsstate.sapi5;
  settingsstate.voiceallowed = false;
  settingsstate.sapi5 = false;
  screenchanged = nullptr;

  // Brief: runs of a twentieth of the time, so the figures are rough.
  const double scale = benchbrief() ? 0.05 : 1;
  const interpreter interpreters[] = {
      {"ours", 20000, 0.5 * scale, runours, always},
      {"bwbasic", benchbrief() ? 200 : 2000, 1.5 * scale, runbwbasic, hasbwbasic},
      {"PC-BASIC", benchbrief() ? 20 : 200, 3.0 * scale, runpcbasic, haspcbasic},
  };
  constexpr int count = 3;
  const double targets[count] = {1, 10, 100};
  seconds startup[count];
  std::string startfailure[count];
  for (int i = 0; i < count; ++i) {
    if (!interpreters[i].present()) {
      startfailure[i] = "not installed (scripts/setup.sh installs it)";
      startup[i] = -1;
      continue;
    }
    // The faster of two, as start-up only gets slower from what else runs.
    const seconds a = interpreters[i].run(emptyprogram, startfailure[i]);
    const seconds b = a < 0 || benchbrief() ? a : interpreters[i].run(emptyprogram, startfailure[i]);
    startup[i] = a < 0 || b < 0 ? -1 : std::min(a, b);
  }
  table.push_back({"basic: start-up on an empty program, ours | bwbasic | PC-BASIC",
                   (startup[0] < 0 ? "-" : format("%.3f ms", startup[0] * 1e3)) + " | " +
                       (startup[1] < 0 ? "-" : format("%.0f ms", startup[1] * 1e3)) + " | " +
                       (startup[2] < 0 ? "-" : format("%.0f ms", startup[2] * 1e3)),
                   "", true});

  for (const benchprogram& p : programs) {
    seconds pass[count];
    std::string failure[count];
    for (int i = 0; i < count; ++i) {
      failure[i] = startfailure[i];
      pass[i] = startup[i] < 0 ? -1 : perpass(interpreters[i], p, startup[i], failure[i]);
    }
    std::string side;
    for (int i = 0; i < count; ++i)
      side += (i ? " | " : "") + (pass[i] < 0 ? std::string("-") : format("%.3g us", pass[i] * 1e6));
    table.push_back({std::string("basic ") + p.name + " (" + p.what + "): a pass, ours | bwbasic | PC-BASIC", side,
                     "", pass[0] >= 0});
    if (pass[0] < 0) table.push_back({std::string("basic ") + p.name + ": ours", "failed: " + failure[0], "", false});
    for (int i = 1; i < count; ++i) {
      const std::string what = std::string("basic ") + p.name + ": ours faster than " + interpreters[i].name;
      const std::string target = format(">= %.0fx", targets[i]);
      if (pass[i] < 0 || pass[0] <= 0) {
        table.push_back({what, "failed: " + (pass[i] < 0 ? failure[i] : failure[0]), target, false});
        continue;
      }
      const double ratio = pass[i] / pass[0];
      table.push_back({what, format("%.0fx", ratio), target, ratio >= targets[i]});
    }
  }
  std::error_code ignored;
  fs::remove_all(workdir(), ignored);
  clearscreen();
  settingsstate.voiceallowed = voice;
  settingsstate.sapi5 = system;
}
