#include "console/stack.h"

#include <stdexcept>

std::forward_list<std::int32_t> returnstack;

void clearstack() { returnstack.clear(); }

void pushlabel(std::int32_t label) { returnstack.push_front(label); }

std::int32_t poplabel() {
  if (returnstack.empty()) throw std::runtime_error("RETURN without GOSUB");
  std::int32_t label = returnstack.front();
  returnstack.pop_front();
  return label;
}
