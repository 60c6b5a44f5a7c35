/*
 * Starts one thread for each processor this process may run on, and has it measure how late its
 * one-millisecond sleeps end. The constructor returns once those threads have tried to pin
 * themselves and raise their priority, and decides from the outcome whether the watch can tell
 * anything. Late wake-ups gather in one list under a lock, which can be copied out and put into
 * words while the threads go on.
 */
#include "support/cpustalls.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstdio>

namespace cpustalls {

namespace {

std::int64_t nowns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

watch::watch(double bound_ms) : bound_ms_(bound_ms), origin_ns_(nowns()) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) {
    able_ = false;
    return;
  }
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &mine)) cpus.push_back(c);
  std::atomic<int> refused{0};
  for (int c : cpus)
    probes_.emplace_back([this, c, &refused] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(c, &one);
      sched_param p{};
      // Above the sound server's and the audio threads' priorities, so that
      // only the machine, not a busy real-time thread, can hold it back.
      p.sched_priority = sched_get_priority_max(SCHED_FIFO) - 1;
      if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0 ||
          pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) != 0)
        ++refused;
      // Counted after a refusal, so once the constructor has seen every probe start, refused is
      // final and no probe still uses the reference to it.
      ++started_;
      probe(c);
    });
  while (started_ < int(probes_.size())) std::this_thread::yield();
  able_ = refused == 0 && !probes_.empty();
}

watch::~watch() {
  quit_ = true;
  for (auto& t : probes_) t.join();
}

void watch::probe(int cpu) {
  const std::int64_t period = 1000000;
  std::int64_t last = nowns();
  while (!quit_) {
    timespec d{0, long(period)};
    nanosleep(&d, nullptr);
    const std::int64_t t = nowns();
    const double late_ms = double(t - last - period) / 1e6;
    last = t;
    if (late_ms > bound_ms_) {
      std::lock_guard l(lock_);
      // The time is when the sleep was due to end: last at 10 ms and t at 15 ms make it 4 ms late,
      // at 11 ms.
      stalls_.push_back({cpu, double(t - origin_ns_) / 1e6 - late_ms, late_ms});
    }
  }
}

std::vector<stall> watch::stalls() {
  std::lock_guard l(lock_);
  return stalls_;
}

std::string watch::describe(const std::vector<stall>& stalls) {
  std::string out;
  for (const auto& s : stalls) {
    char b[96];
    std::snprintf(b, sizeof b, "%sprocessor %d stopped %.1f ms at %.0f ms", out.empty() ? "" : "; ", s.cpu,
                  s.length_ms, s.at_ms);
    out += b;
  }
  return out;
}

}  // namespace cpustalls
