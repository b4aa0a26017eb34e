#!/usr/bin/env bash
# Host instructions per DSP instruction of the interpreter's run loop on each
# benchmark workload, counted by callgrind (independent of machine load), with
# the benchmark's DSP instructions per second beside them.
#
#   dsp/bench/callgrind.sh [build directory]     (default: build)
#
# Needs valgrind and a build configured with -DFEN_BUILD_BENCHMARKS=ON.
set -euo pipefail
build=${1:-build}
bench=$build/dsp/fen_dsp_bench
[[ -x $bench ]] || { echo "no $bench: configure with -DFEN_BUILD_BENCHMARKS=ON and build fen_dsp_bench" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

cycles=4000000
workloads=(RepeatedNop RepeatedRegisterMac MacLoopRegisters MacLoopFromMemory)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$bench" --benchmark_format=csv --benchmark_min_time=0.3 2>/dev/null >"$tmp/bench.csv" || true

printf '%-22s %16s %12s\n' workload host-instr/DSP-instr "M instr/s"
for w in "${workloads[@]}"; do
    valgrind --tool=callgrind --callgrind-out-file="$tmp/$w.out" \
        --toggle-collect='DspCore::DspCore::Run(*)' "$bench" --run "$w" "$cycles" >/dev/null 2>&1
    ir=$(callgrind_annotate "$tmp/$w.out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1; exit}')
    per=$(awk -v ir="$ir" -v n="$cycles" 'BEGIN { printf "%.1f", ir / n }')
    rate=$(awk -F, -v name="\"BM_$w\"" '$1 == name { printf "%.0f", $7 / 1e6 }' "$tmp/bench.csv")
    printf '%-22s %16s %12s\n' "$w" "$per" "${rate:-?}"
done
