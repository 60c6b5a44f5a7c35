/*
 * Keeps return labels last in, first out in consolestate: after pushing 10 and then 20, poplabel
 * gives 20 first.
 */
#include "console/stack.h"

#include <stdexcept>

void clearstack() { consolestate.returnstack.clear(); }

void pushlabel(std::int32_t label) { consolestate.returnstack.push_front(label); }

std::int32_t poplabel() {
  if (consolestate.returnstack.empty()) throw std::runtime_error("RETURN without GOSUB");
  std::int32_t label = consolestate.returnstack.front();
  consolestate.returnstack.pop_front();
  return label;
}
