#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: once in the CI build
# (warnings are errors), once under AddressSanitizer and
# UndefinedBehaviorSanitizer with the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for preset in ci asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset: tests"
  ctest --preset "$preset"
done
