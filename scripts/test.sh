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

# The tests on a private desktop (AT-SPI, window manager, BRLTTY, speech
# service) get up to three runs while they fail, the others one: now and
# then an application on a fresh private accessibility bus never shows in
# its tree. The real-time test judges its own runs (a case cut by the
# machine stopping a processor runs again). The sanitized build leaves out
# the real-time and package tests.
build() {
  echo "== $1: configure and build"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

build ci
echo "== ci: tests"
ctest --preset ci -LE '^(desktop|realtime)$'
echo "== ci: desktop tests"
ctest --preset ci -L '^desktop$' --repeat until-pass:3
echo "== ci: real-time tests"
ctest --preset ci -L '^realtime$'

build asan
echo "== asan: tests"
# (The asan preset's own exclusion would take the place of -LE: its
# folder is named instead.)
ctest --test-dir build/asan --output-on-failure --timeout 600 -LE '^(desktop|realtime|package)$'
echo "== asan: desktop tests"
ctest --preset asan -L '^desktop$' --repeat until-pass:3

build tsan
echo "== tsan: tests"
ctest --preset tsan
