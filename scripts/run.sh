#!/usr/bin/env bash
# Sets up, builds and starts the application from the folder that holds the
# executable and its data files. Without a display it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
# Only what the application opens: the executable and the wave bank (the
# braille and key-name files are copied beside it when CMake configures).
# The tests and the benchmark are left to scripts/test.sh and to
# `cmake --build --preset release`.
cmake --build --preset release --target zelkra sounds
cd build/release/bin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a ./zelkra "$@"
fi
exec ./zelkra "$@"
