#pragma once
// Whether the machine itself stopped running one of its processors for a
// while. On a virtual machine the host now and then takes a processor away
// from every thread on it, real-time ones included, for up to a tenth of a
// second: no program's buffering below that length survives it, and a
// real-time test that fails across such a stop says nothing about the code.
//
// One probe thread per processor, pinned to it at a high real-time priority,
// wakes every millisecond; a wake-up that comes late by more than the bound
// is a stop of that processor. Without real-time scheduling the probes would
// see every busy moment of an ordinary thread, so then the watch says it
// cannot tell, and tests must stay strict.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>
#include <atomic>
#include <mutex>

namespace cpustalls {

struct stall {
  int cpu = 0;
  double at_ms = 0;      // since the watch started
  double length_ms = 0;  // how late the probe woke
};

class watch {
 public:
  explicit watch(double bound_ms);
  ~watch();
  watch(const watch&) = delete;
  watch& operator=(const watch&) = delete;
  // Whether every probe runs at a real-time priority.
  bool able() const { return able_; }
  // The stops seen so far.
  std::vector<stall> stalls();
  static std::string describe(const std::vector<stall>& stalls);

 private:
  void probe(int cpu);
  double bound_ms_;
  bool able_ = true;
  std::atomic<bool> quit_{false};
  std::atomic<int> started_{0};
  std::mutex lock_;
  std::vector<stall> stalls_;
  std::vector<std::thread> probes_;
  std::int64_t origin_ns_ = 0;
};

}  // namespace cpustalls
