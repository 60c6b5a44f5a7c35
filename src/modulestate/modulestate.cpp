#include "modulestate/modulestate.h"

#include <vector>

namespace {
// A function-local static: modules register from their own initializers,
// which may run before this file's.
std::vector<void (*)()>& resets() {
  static std::vector<void (*)()> list;
  return list;
}
}  // namespace

bool registerreset(void (*reset)()) {
  resets().push_back(reset);
  return true;
}

void resetmodules() {
  for (auto* reset : resets()) reset();
}
