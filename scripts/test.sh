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

# Every test runs once: a test that fails has found a fault. (Each private
# desktop has a runtime folder of its own, so two at once never share an
# accessibility bus.) The real-time test judges its own runs (a case cut by
# the machine stopping a processor, or by the sound server running out,
# runs again from a fresh start). The sanitized build leaves out the
# real-time and package tests.
build() {
  echo "== $1: configure and build"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

build ci
echo "== ci: tests"
ctest --preset ci -LE '^(desktop|realtime)$'
echo "== ci: desktop tests"
ctest --preset ci -L '^desktop$'
echo "== ci: real-time tests"
ctest --preset ci -L '^realtime$'

build asan
echo "== asan: tests"
# (The asan preset's own exclusion would take the place of -LE: its
# folder is named instead.)
ctest --test-dir build/asan --output-on-failure --timeout 600 -LE '^(desktop|realtime|package)$'
echo "== asan: desktop tests"
ctest --preset asan -L '^desktop$'

build tsan
echo "== tsan: tests"
ctest --preset tsan
