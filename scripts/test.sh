#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: once in the CI build
# (warnings are errors), once under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer with the fuzz targets, and the tests of the
# threaded layers (sound device, voice engine, system voice) once more under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# Leaks are checked. The suppressions name the library call that allocates,
# which the fast unwinder cannot see inside libraries built without frame
# pointers: allocations are unwound the slow way.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=suppressions=$PWD/tests/tsan.supp

for preset in ci asan tsan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset: tests"
  ctest --preset "$preset"
done
