#!/usr/bin/env bash
# Installs the Debian package into a minimal Debian 12 root, once with its
# recommended packages and once without, prints what apt fetched and the
# size each install added, and plays up to a bet with each installed copy
# on a private X server (tests/package/minimalroot_game.py).
# Needs root and the network; not part of the test gate.
# Usage: scripts/minimalroot.sh <zelkra_*.deb> [work folder]
set -euo pipefail
deb=$(realpath "$1")
work=${2:-$(mktemp -d /var/tmp/zelkra-root.XXXXXX)}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"
base=$work/base
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
if [ ! -x "$base/bin/sh" ]; then
  echo "debootstrap --variant=minbase bookworm into $base"
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian >"$work/debootstrap.log"
fi
echo "minimal root: $(du -smx "$base" | cut -f1) MB"

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
}
trap cleanup EXIT
bind() { mount --rbind "$1" "$2"; mounted+=("$2"); }

for mode in recommends norecommends; do
  root=$work/$mode
  rm -rf "$root"
  cp -a "$base" "$root"
  cp "$deb" "$root/root/"
  mount -t proc proc "$root/proc"; mounted+=("$root/proc")
  bind /dev "$root/dev"
  flags=()
  [ $mode = norecommends ] && flags=(--no-install-recommends)
  before=$(du -smx "$root" | cut -f1)
  chroot "$root" apt-get update -qq
  start=$(date +%s)
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${flags[@]}" \
    "/root/$(basename "$deb")" >"$work/$mode.log"
  took=$(( $(date +%s) - start ))
  chroot "$root" apt-get clean
  after=$(du -smx "$root" | cut -f1)
  fetched=$(grep -o 'Need to get [^ ]* [kMG]*B' "$work/$mode.log" | head -1 || true)
  count=$(grep -c '^Setting up ' "$work/$mode.log" || true)
  echo "$mode: $count packages set up, ${fetched:-nothing fetched}, root grew $((after - before)) MB, apt took ${took} s"
  bind /tmp "$root/tmp"
  (cd "$here/tests/support" && PYTHONPATH=$here/tests/support \
    "$here/tests/support/privatesession.sh" /usr/bin/python3 "$here/tests/package/minimalroot_game.py" "$root")
  cleanup
  mounted=()
done
