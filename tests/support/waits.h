// Waits of the tests. A wait is bounded by what it waits for, stretched by
// the run's time scale (a sanitized build on a busy machine is several times
// slower), and a wait that runs out says what it waited for and what it saw.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace testsupport {

// ZELKRA_TEST_TIMESCALE, 1 when unset: how much longer than on an idle
// machine with an optimized build a wait may take.
double timescale();
// A bound in milliseconds, stretched by the time scale.
int bound_ms(int ms);

// Handles window events for ms milliseconds, sleeping between them.
void pause_ms(int ms);

// Handles window events until done() holds or bound_ms (stretched) has
// passed. On failure the result names what and, when seen is given, what
// it saw last.
::testing::AssertionResult waitfor(const std::string& what, const std::function<bool()>& done,
                                   int bound_ms = 10000, const std::function<std::string()>& seen = {});

}  // namespace testsupport
