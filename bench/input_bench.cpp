// The processor used while the game waits for an answer: the poll of
// takeinputline against a poll that never sleeps, measured in the same run.
// A timer plays the user, typing the answer after a few seconds.
#include <sys/resource.h>

#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "bench.h"
#include "console/input.h"
#include "console/screen.h"
#include "ui/ui.h"

namespace {

constexpr int wait_ms = 4000;

// Share of a core the process uses while poll runs until the answer comes.
double pollcpu_percent(const std::function<void()>& poll) {
  consolestate.pendinginput.clear();
  // GCC 12 warns falsely (-Wrestrict) on assigning a literal here.
  QTimer::singleShot(wait_ms, [] { consolestate.pendinginput.assign(1, 'a'); });
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = cpuseconds();
  poll();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return 100.0 * (cpuseconds() - c0) / wall;
}

}  // namespace

void benchinput(benchtable& table) {
  try {
    const double sleeping = pollcpu_percent([] {
      std::string text;
      do takeinputline(text);
      while (text.empty());
    });
    const double busy = pollcpu_percent([] {
      while (consolestate.pendinginput.empty()) processmessages();
      consolestate.pendinginput.clear();
    });
    table.push_back({"waiting 4 s for an answer (takeinputline), CPU", percentofcore(sleeping), "<= 0.2 %",
                     sleeping <= 0.2});
    table.push_back({"waiting 4 s for an answer polling processEvents() busily, CPU", percentofcore(busy), "", true});
  } catch (const std::exception& e) {
    std::string failure = "failed: ";
    failure += e.what();
    table.push_back({"waiting for an answer", failure, "<= 0.2 %", false});
  }
}
