// Every module keeps its shared state in one struct with a reset to the
// values it has when the application starts. A module registers that reset
// here, so that one call puts every module linked into a program back to its
// start (each test case begins with it).
#pragma once

// Returns true, so that a module can register from a namespace-scope
// initializer: `const bool registered = registerreset(...);`.
bool registerreset(void (*reset)());
// Runs every registered reset, in the order they were registered.
void resetmodules();
