// The pauses that hold input (a click of the shuffle, a pause on a leading
// mark of PRINT): how late an event that arrives during one is answered (a
// close request, a signal's notifier, the screen reader's question), here
// an event posted from another thread at a random moment of a click-long
// pause; and how far past its end a pause returns, which would stretch
// what is heard.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "bench.h"
#include "ui/ui.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

}  // namespace

void benchpauses(benchtable& table) {
  constexpr int pauses = 200;
  constexpr auto pause = std::chrono::milliseconds(15);  // about a click
  std::mt19937 random(1);
  std::vector<double> answered, overshoot;
  for (int i = 0; i < pauses; ++i) {
    const auto start = clock_type::now();
    const auto until = start + pause;
    const auto at = start + std::chrono::microseconds(std::uniform_int_distribution<int>(0, 14000)(random));
    std::atomic<bool> handled{false};
    clock_type::time_point posted, ran;
    std::thread poster([&] {
      std::this_thread::sleep_until(at);
      posted = clock_type::now();
      posttoui([&] {
        ran = clock_type::now();
        handled = true;
      });
    });
    waitholdinginput(until);
    overshoot.push_back(ms(clock_type::now() - until));
    poster.join();
    while (!handled) processmessages();
    answered.push_back(ms(ran - posted));
  }
  // The plain sleep these pauses replaced, on the same machine meanwhile:
  // the system's own lateness in waking a thread.
  std::vector<double> sleptover;
  for (int i = 0; i < pauses; ++i) {
    const auto until = clock_type::now() + pause;
    std::this_thread::sleep_until(until);
    sleptover.push_back(ms(clock_type::now() - until));
  }
  const double late = percentile(answered, 0.99);
  char figure[80];
  std::snprintf(figure, sizeof figure, "%.2f ms (99th percentile)", late);
  table.push_back({"an event during a click's pause, answered after", figure, "<= 100 ms", late <= 100});
  const double over = percentile(overshoot, 0.5), slept = percentile(sleptover, 0.5);
  std::snprintf(figure, sizeof figure, "%.2f ms (median; 99th %.2f ms)", over, percentile(overshoot, 0.99));
  table.push_back({"a click's pause, ended past its end by", figure, "<= plain sleep + 0.5 ms", over <= slept + 0.5});
  std::snprintf(figure, sizeof figure, "%.2f ms (median; 99th %.2f ms)", slept, percentile(sleptover, 0.99));
  table.push_back({"the same with a plain sleep, ended past its end by", figure, "", true});
}
