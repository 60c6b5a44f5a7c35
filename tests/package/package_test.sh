#!/usr/bin/env bash
# The Debian package made from this build by cpack, into a temporary folder:
# the files an installed copy needs, its dependencies, and no lintian error.
# Usage: package_test.sh <build folder>
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  fail "cpack did not make the package"
fi
debs=("$out"/zelkra_*.deb)
[ -f "${debs[0]}" ] || fail "no zelkra_*.deb in: $(ls "$out")"
deb=${debs[0]}
echo "package: $(basename "$deb")"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/games/zelkra \
         ./usr/share/zelkra/sounds.dat ./usr/share/zelkra/czech.zbt \
         ./usr/share/zelkra/czech.zky ./usr/share/zelkra/english.zky ./usr/share/zelkra/slovak.zky \
         ./usr/share/zelkra/rada21.bas \
         ./usr/share/applications/cz.zelkra.Zelkra.desktop \
         ./usr/share/metainfo/cz.zelkra.Zelkra.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/cz.zelkra.Zelkra.svg \
         ./usr/share/man/man6/zelkra.6.gz \
         ./usr/share/doc/zelkra/copyright ./usr/share/doc/zelkra/changelog.gz; do
  grep -qxF "$f" <<<"$files" || fail "$f missing from the package; it holds:"$'\n'"$files"
done
stray=$(grep -v -e '^\./$' -e '^\./usr/' <<<"$files" || true)
[ -z "$stray" ] || fail "files outside /usr: $stray"
grep -q '^\./usr/local' <<<"$files" && fail "files under /usr/local"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zelkra ] || fail "package name $(field Package)"
[ "$(field Section)" = games ] || fail "section $(field Section)"
depends=$(field Depends)
echo "Depends: $depends"
# One package of each library the executable links, as dpkg-shlibdeps names it.
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libopenal1 libespeak-ng1 \
         libspeechd2 libbrlapi0.8 espeak-ng-data; do
  sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | grep -qxF "$p" || fail "$p missing from Depends"
done

lintian --fail-on error "$deb" || fail "lintian reported an error"
echo "package checked"
