/*
 * Polls a condition while running Qt's event loop on the calling thread, so events that make it
 * true are handled between checks. The time scale stretches the bound of a wait, not the pauses
 * between checks.
 */
#include "support/waits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace testsupport {

double timescale() {
  static const double scale = [] {
    const char* s = std::getenv("ZELKRA_TEST_TIMESCALE");
    const double v = s ? std::atof(s) : 1.0;
    // Text that is no number gives 0 and ends as 1, like 0.5 does; 2.5 turns a bound of 100 ms
    // into 250.
    return v >= 1.0 ? v : 1.0;
  }();
  return scale;
}

int bound_ms(int ms) { return int(ms * timescale()); }

void pause_ms(int ms) {
  QDeadlineTimer deadline(ms, Qt::PreciseTimer);
  while (!deadline.hasExpired()) {
    // A timer wakes the sleeping loop at the deadline.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(int(std::max<qint64>(0, deadline.remainingTime())));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // With ms 0 the loop above may not run at all; this still handles pending events once.
  QCoreApplication::processEvents();
}

::testing::AssertionResult waitfor(const std::string& what, const std::function<bool()>& done, int bound,
                                   const std::function<std::string()>& seen) {
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::milliseconds(bound_ms(bound));
  QCoreApplication::processEvents();
  while (!done()) {
    // Checked only after done() fails, so a condition met during the last pause succeeds even past
    // the end.
    if (std::chrono::steady_clock::now() >= end) {
      auto failure = ::testing::AssertionFailure()
                     << "timed out after " << bound_ms(bound) << " ms waiting for " << what;
      if (seen) failure << "; saw: " << seen();
      return failure;
    }
    pause_ms(5);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
