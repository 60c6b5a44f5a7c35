#!/usr/bin/env bash
# Sets up, builds and starts the application from the folder that holds the
# executable and its data files. Without a display it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
cd build/release/bin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a ./zelkra "$@"
fi
exec ./zelkra "$@"
