#!/usr/bin/env bash
# The cost of a cold build: configures a fresh build folder the way
# scripts/test.sh does, builds everything with the compiler cache off and
# prints the CPU-seconds (user + sys of configure and build), the registry
# rows of the built program, the allowance of 600 + 0.25 x rows CPU-seconds,
# and pass or fail (exit status 1 on fail); then the wall times of the build,
# of the program's link and of the slowest other link, and whether any link
# other than the program's and the benchmarks' runs link-time optimisation.
#
#   scripts/build-cost.sh [-j JOBS] [--cores N] [--test] [--keep DIR]
#
# JOBS defaults to the number of cores; CPU-seconds hardly depend on it.
# --cores N runs everything on the first N cores only (taskset), with N jobs
# unless -j says otherwise: --cores 2 is the CI machine.
# --test also runs all tests (ctest, JOBS at once) and prints their wall time.
# --keep builds in DIR (which must not exist) and leaves it there.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=""
cores=""
run_tests=""
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs="$2"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    --cores) cores="$2"; shift 2 ;;
    --test) run_tests=1; shift ;;
    --keep) keep="$2"; shift 2 ;;
    *) echo "usage: $0 [-j JOBS] [--cores N] [--test] [--keep DIR]" >&2; exit 2 ;;
  esac
done
pin=()
if [ -n "$cores" ]; then
  pin=(taskset -c "0-$((cores - 1))")
  jobs=${jobs:-$cores}
fi
jobs=${jobs:-$(nproc)}

if [ -n "$keep" ]; then
  [ -e "$keep" ] && { echo "$keep already exists" >&2; exit 2; }
  dir="$keep"
  log="$keep.log"
else
  dir=$(mktemp -d "${TMPDIR:-/tmp}/fen-build-cost.XXXXXX")
  log=$(mktemp "${TMPDIR:-/tmp}/fen-build-cost-log.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
fi

export CCACHE_DISABLE=1
TIMEFORMAT='%R %U %S'
if ! times_out=$( { time {
      "${pin[@]}" cmake --preset default -B "$dir" -DFEN_BUILD_TESTS=ON -DFEN_BUILD_BENCHMARKS=ON &&
      "${pin[@]}" cmake --build "$dir" -j "$jobs"; } >"$log" 2>&1; } 2>&1 ); then
  echo "build failed; see $log" >&2
  exit 1
fi
read -r wall user sys <<<"$times_out"

# A registry row is 24 bytes (RegistryEntry in runtime/recomp.h).
section=$(size -A "$dir/FenRecomp" | awk '$1 == "fen_registry" { print $2 }')
rows=$(( ${section:-0} / 24 ))
status=0
awk -v u="$user" -v s="$sys" -v rows="$rows" 'BEGIN {
  cpu = u + s; allowance = 600 + 0.25 * rows
  printf "cold build %.0f CPU-s (user %.0f, sys %.0f), registry rows %d, allowance %.0f CPU-s: %s\n",
         cpu, u, s, rows, allowance, cpu <= allowance ? "pass" : "FAIL"
  exit cpu <= allowance ? 0 : 1
}' || status=1

# Link times from the build's own log (start and end in ms of each output).
awk -v wall="$wall" -v jobs="$jobs" '
  !/^#/ && ($4 ~ /(^|\/)[A-Za-z_]+$/) { t = ($2 - $1) / 1000; name = $4
    if (name == "FenRecomp") prog = t
    else if (name ~ /_(tests|bench)$|FrontEndOnly$|_builder$|tablegen$/ && t > worst) { worst = t; worstName = name } }
  END { printf "build wall time %.0f s at -j%s; the program'"'"'s link %.0f s; slowest other link %.0f s (%s)\n",
               wall, jobs, prog, worst, worstName }' "$dir/.ninja_log"

if ctest --test-dir "$dir" -R '^no_lto_in_test_links$' >/dev/null 2>&1; then
  echo "no link but the program's and the benchmarks' runs link-time optimisation"
else
  echo "FAIL: a link other than the program's and the benchmarks' runs link-time optimisation:"
  ctest --test-dir "$dir" -R '^no_lto_in_test_links$' --output-on-failure | grep -E '^  [A-Za-z_]+:' || true
  status=1
fi

if [ -n "$run_tests" ]; then
  start=$(date +%s)
  if "${pin[@]}" ctest --test-dir "$dir" -j "$jobs" --timeout 600 >>"$log" 2>&1; then result=pass; else result=FAIL; status=1; fi
  echo "tests: $(( $(date +%s) - start )) s wall at -j$jobs: $result"
fi
if [ -z "$keep" ] && [ $status -eq 0 ]; then rm -f "$log"; fi
exit $status
