#!/usr/bin/env bash
# Long fuzzing, outside the test gate: builds the asan preset's libFuzzer
# targets and runs each in turn for SECONDS (default 3600, an hour), in one
# process a core; the processes of a target share its corpus folder and
# take up each other's finds as they go.
#   scripts/fuzz.sh [SECONDS]
# Each target starts from its seeds and from what earlier runs found, and
# adds what it finds to the same folder of the build (the one its brief run
# in the test suite starts from too). A crash, leak, time-out or
# out-of-memory input is kept under build/asan/fuzz/<target>/ with the
# command that replays it, and the next target runs. At the end one line a
# target: inputs run, inputs a second, what it kept.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   only the targets named
#   ZELKRA_FUZZ_JOBS=N                      N processes a target, not one a core
# (An hour of each target on two cores, all at once on a larger machine:
# one command a target, each with ZELKRA_FUZZ_JOBS=2 under taskset.)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
usage="usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (each target's time, 3600 unless given)"
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "$usage" >&2
  exit 2
fi
shift $(($# > 0 ? 1 : 0))
wanted=("$@")
jobs=${ZELKRA_FUZZ_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "ZELKRA_FUZZ_JOBS must be a number of processes, not '$jobs'" >&2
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
mapfile -t all < <(cut -f1 "$list")
targets=("${all[@]}")
if [ ${#wanted[@]} -gt 0 ]; then
  for w in "${wanted[@]}"; do
    if ! printf '%s\n' "${all[@]}" | grep -qxF -- "$w"; then
      echo "no fuzz target '$w'; the targets: ${all[*]}" >&2
      exit 2
    fi
  done
  targets=("${wanted[@]}")
fi
cmake --build "$build" --target "${targets[@]}"
# As under ctest (ZELKRA_TEST_ENV in tests/CMakeLists.txt).
export QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null ZELKRA_BIN_DIR=$build/bin ZELKRA_TEST_TIMESCALE=4

summary=()
failed=0
while IFS=$'\t' read -r name executable workdir corpus seeds; do
  printf '%s\n' "${targets[@]}" | grep -qxF -- "$name" || continue
  out=$build/fuzz/$name
  mkdir -p "$out" "$corpus"
  read -ra seedfolders <<<"${seeds//$'\t'/ }"
  echo "== $name: $seconds s, $jobs processes"
  # Each process writes its log as fuzz-<n>.log in the folder it runs in:
  # the target's own, since several targets share a working folder and may
  # run at once.
  rm -f "$out"/fuzz-*.log
  set +e
  (cd "$out" && "$executable" "$corpus" "${seedfolders[@]}" -jobs="$jobs" -workers="$jobs" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/" 2>&1) | grep -E 'exited with exit code' || true
  set -e
  logs=("$out"/fuzz-*.log)
  runs=""
  rate=""
  if [ "$(grep -c '^stat::number_of_executed_units' "${logs[@]}" | awk -F: '{n += ($NF > 0)} END {print n}')" = "$jobs" ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "${logs[@]}" | awk '{n += $1} END {print n}')
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "${logs[@]}" | awk '{n += $1} END {print n}')
  fi
  log="${logs[*]}"
  kept=""
  # libFuzzer names what it keeps by kind: crash-, leak-, timeout-, oom-, slow-unit-.
  for artifact in $(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "${logs[@]}"); do
    echo "   kept $artifact; replay it with:"
    echo "   (cd $workdir && $executable $artifact)"
    kept="$kept $(basename "$artifact")"
    failed=1
  done
  if [ -z "$runs" ]; then
    # A process ended without its statistics: it died before libFuzzer could
    # write them.
    echo "   a process of $name ended without its statistics; the output is in $log"
    failed=1
  fi
  summary+=("$(printf '%-22s %12s inputs %8s inputs/s  %s' "$name" "${runs:-?}" "${rate:-?}" "${kept:- nothing kept}")")
done <"$list"

echo "== $seconds s a target"
printf '%s\n' "${summary[@]}"
exit $failed
