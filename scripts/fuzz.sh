#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# when needed and runs each for the given seconds (default 600) on its seed corpus,
# on what earlier runs found (build-fuzz/fuzz/work/<target>/) and on the inputs it
# once failed on (regressions/<target>/ beside its source, replayed by the tests).
# FUZZ_JOBS targets run at once (default 1). A crash leaves its input in
# build-fuzz/fuzz/crashes/ and makes the exit status nonzero.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${FUZZ_JOBS:-1}
targets=(fuzz_rom_boot fuzz_savestate_load fuzz_fat_volume fuzz_fat_sync fuzz_firmware_load fuzz_settings fuzz_rom_check
         fuzz_save_chip fuzz_program_start)

scripts/install-deps.sh
mkdir -p build-fuzz
if ! { cmake --preset fuzz && cmake --build --preset fuzz -j "${BUILD_JOBS:-4}"; } >build-fuzz/build.log 2>&1; then
  tail -40 build-fuzz/build.log
  echo "fuzz build failed (build-fuzz/build.log)"
  exit 1
fi

out=build-fuzz/fuzz
mkdir -p "$out/logs" "$out/crashes"

regressions() {
  local d
  for d in core/fuzz/regressions/$1 frontend/fuzz/regressions/$1; do
    if [ -d "$d" ]; then
      echo "$d"
      return
    fi
  done
  echo "fuzz.sh: $1 has no regressions folder" >&2
  exit 1
}

run() {
  local t=$1 found
  mkdir -p "$out/work/$t"
  found=$(regressions "$t")
  # The core logs to the standard error stream; libFuzzer keeps its own copy
  # of it for its messages and the sanitizers' reports.
  "$out/$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$out/crashes/$t-" "$out/work/$t" "$out/corpus/$t" "$found" \
    >"$out/logs/$t.log" 2>&1
}

declare -A pids
status=0
report() {
  local t=$1 rc=$2 inputs
  inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$t.log" | tail -1)
  if [ "$rc" -eq 0 ]; then
    echo "$t: ${inputs:-?} inputs in ${seconds}s: pass"
  else
    echo "$t: ${inputs:-?} inputs: FAIL (exit $rc, see $out/logs/$t.log)"
    grep -m3 -E "ERROR|SUMMARY|runtime error|Test unit written" "$out/logs/$t.log" | sed 's/^/  /' || true
    echo "  keep the input as a regression test: copy it into $(regressions "$t")/"
    status=1
  fi
}

running=()
for t in "${targets[@]}"; do
  run "$t" &
  pids[$t]=$!
  running+=("$t")
  if [ ${#running[@]} -ge "$jobs" ]; then
    first=${running[0]}
    rc=0; wait "${pids[$first]}" || rc=$?
    report "$first" "$rc"
    running=("${running[@]:1}")
  fi
done
for t in "${running[@]}"; do
  rc=0; wait "${pids[$t]}" || rc=$?
  report "$t" "$rc"
done
exit $status
