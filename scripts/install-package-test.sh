#!/usr/bin/env bash
# Installs the package that scripts/package.sh made, as a user would
# (apt install ./zelkra_*.deb, as root), runs the installed /usr/games/zelkra --version
# and a start on a private X server in a temporary HOME, then removes the
# package again. Run as root on a Debian 12 machine.
# Usage: scripts/install-package-test.sh [path/to/zelkra_*.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 1; }
deb=${1:-$(ls build/package/zelkra_*.deb | head -n1)}
deb=$(realpath "$deb")
export DEBIAN_FRONTEND=noninteractive

# The test's own tools: a private X server and key presses.
apt-get install -y -qq --no-install-recommends xvfb xauth xdotool >/dev/null

echo "== apt install $deb"
apt-get install -y --no-install-recommends "$deb"
echo "== installed files"
dpkg -L zelkra | grep -v '/$' | sort

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cd "$home"
echo "== zelkra --version"
env -u DISPLAY /usr/games/zelkra --version
echo "== zelkra --help"
env -u DISPLAY /usr/games/zelkra --help

echo "== a start on a private X server (HOME=$home)"
cat > "$home/start.sh" <<'INNER'
set -eu
/usr/games/zelkra & pid=$!
# The main window's title is "zelkra - <program name>".
xdotool search --sync --onlyvisible --name '^zelkra - ' >"$HOME/window"
window=$(head -n1 "$HOME/window")
echo "window $window: $(xdotool getwindowname "$window")"
xdotool windowfocus --sync "$window"
xdotool key --delay 100 alt+p e
wait "$pid"
echo "zelkra ended with $?"
INNER
HOME=$home XDG_RUNTIME_DIR=$home ALSOFT_DRIVERS=null \
  timeout 120 xvfb-run -a -s "-nolisten tcp" sh "$home/start.sh"
for f in "$home/.config/zelkra/zelkra.ini" "$home/.local/share/zelkra/ram.dat"; do
  [ -f "$f" ] || { echo "missing $f" >&2; exit 1; }
  echo "written: $f ($(stat -c %s "$f") bytes)"
done

echo "== apt remove zelkra"
apt-get remove -y zelkra
if [ -e /usr/games/zelkra ] || [ -e /usr/share/zelkra ]; then
  echo "files left after removal" >&2
  exit 1
fi
echo "install-package-test: passed"
