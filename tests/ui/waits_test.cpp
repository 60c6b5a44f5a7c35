// The pause that holds input (a click, a pause on a leading mark): what is
// not input runs during it, what comes as input runs after it, in the order
// it came, also when another such pause is nested in it.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "support/waits.h"
#include "ui/ui.h"

namespace {

using clock_type = std::chrono::steady_clock;

TEST(HoldingInput, OtherEventsRunDuringThePauseAndInputAfterItInItsOrder) {
  std::vector<std::string> seen;
  postasinput([&] { seen.push_back("key 1"); });
  posttoui([&] { seen.push_back("event"); });
  postasinput([&] { seen.push_back("key 2"); });
  QTimer::singleShot(5, [&] {
    seen.push_back("timer");
    postasinput([&] { seen.push_back("key 3"); });
    // A pause inside the pause: its end lets nothing through.
    waitholdinginput(clock_type::now() + std::chrono::milliseconds(5));
    seen.push_back("inner pause over");
  });
  const auto until = clock_type::now() + std::chrono::milliseconds(40);
  waitholdinginput(until);
  EXPECT_GE(clock_type::now(), until) << "the pause ended early";
  seen.push_back("pause over");
  EXPECT_EQ(ui.inputholds, 0);
  ASSERT_TRUE(testsupport::waitfor("the held input to run", [&] { return seen.size() >= 7; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"event", "timer", "inner pause over", "pause over", "key 1",
                                            "key 2", "key 3"}));
}

TEST(HoldingInput, InputRunsAtOnceWithoutAPause) {
  bool ran = false;
  postasinput([&] { ran = true; });
  EXPECT_TRUE(testsupport::waitfor("the input to run", [&] { return ran; }));
}

}  // namespace
