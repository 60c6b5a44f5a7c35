#!/usr/bin/env bash
# Builds the release preset for the /usr prefix and makes the Debian package
# build/package/zelkra_<version>_<arch>.deb from it (CPack). Install it with
#   sudo apt install ./build/package/zelkra_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The prefix is compiled in as the data folder's fallback; the package puts
# everything under /usr.
cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
# What the package holds; the tests are the ci preset's.
cmake --build --preset release --target zelkra sounds compresseddocs
mkdir -p build/package
rm -f build/package/zelkra_*.deb
(cd build/release && cpack -G DEB -B "$PWD/../package")
rm -rf build/package/_CPack_Packages
ls -l build/package/zelkra_*.deb
