// The stack of return labels through which the built-in program's GOSUB and
// RETURN find their way back.
#pragma once
#include <cstdint>
#include <forward_list>

#include "console/consolestate.h"

void clearstack();
void pushlabel(std::int32_t label);
// Throws when the stack is empty (a RETURN without its GOSUB).
std::int32_t poplabel();
