#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the application and the tests
# need. Runs as root (or through sudo); does nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  googletest libgtest-dev
  qt6-base-dev libgl-dev libxkbcommon-dev fonts-dejavu-core libxcb1-dev libsm-dev
  libopenal-dev libopenal1
  libespeak-ng-dev espeak-ng-data
  libspeechd-dev speech-dispatcher speech-dispatcher-espeak-ng
  pulseaudio pulseaudio-utils
  pipewire pipewire-pulse wireplumber
  libbrlapi-dev brltty
  xvfb xauth xdotool openbox dbus-x11 at-spi2-core python3-pyatspi
  desktop-file-utils appstream lintian dpkg-dev file
  orca
  sway qt6-wayland libwayland-dev
  mutter xwayland xinput gsettings-desktop-schemas
  python3-pcbasic bwbasic
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
