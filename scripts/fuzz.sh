#!/usr/bin/env bash
# Long fuzzing, outside the test gate: builds the asan preset's libFuzzer
# targets and runs each in turn for SECONDS (default 3600, an hour), one
# process at a time.
#   scripts/fuzz.sh [SECONDS]
# Each target starts from its seeds and from what earlier runs found, and
# adds what it finds to the same folder of the build (the one its brief run
# in the test suite starts from too). A crash, leak, time-out or
# out-of-memory input is kept under build/asan/fuzz/<target>/ with the
# command that replays it, and the next target runs. At the end one line a
# target: inputs run, inputs a second, what it kept.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS]   (each target's time, 3600 unless given)" >&2
  exit 2
fi
scripts/setup.sh

# The sanitizers as the test suite sets them.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake --preset asan >/dev/null
build=$PWD/build/asan
list=$build/fuzzers.txt
mapfile -t targets < <(cut -f1 "$list")
cmake --build "$build" --target "${targets[@]}"
# As under ctest (ZELKRA_TEST_ENV in tests/CMakeLists.txt).
export QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null ZELKRA_BIN_DIR=$build/bin ZELKRA_TEST_TIMESCALE=4

summary=()
failed=0
while IFS=$'\t' read -r name executable workdir corpus seeds; do
  out=$build/fuzz/$name
  mkdir -p "$out" "$corpus"
  log=$out/last.log
  read -ra seedfolders <<<"${seeds//$'\t'/ }"
  echo "== $name: $seconds s"
  set +e
  (cd "$workdir" && "$executable" "$corpus" "${seedfolders[@]}" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/" 2>&1) | tee "$log" | grep -E '^#[0-9]+[[:space:]]+(DONE|pulse)|ERROR|==[0-9]+==' || true
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  kept=""
  # libFuzzer names what it keeps by kind: crash-, leak-, timeout-, oom-, slow-unit-.
  for artifact in $(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log"); do
    echo "   kept $artifact; replay it with:"
    echo "   (cd $workdir && $executable $artifact)"
    kept="$kept $(basename "$artifact")"
    failed=1
  done
  if [ -z "$runs" ]; then
    # Ended without its statistics: it died before libFuzzer could write them.
    echo "   $name ended without its statistics; its output is $log"
    failed=1
  fi
  summary+=("$(printf '%-22s %12s inputs %8s inputs/s  %s' "$name" "${runs:-?}" "${rate:-?}" "${kept:- nothing kept}")")
done <"$list"

echo "== $seconds s a target"
printf '%s\n' "${summary[@]}"
exit $failed
