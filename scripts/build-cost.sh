#!/usr/bin/env bash
# The cost of a cold build: configures a fresh build folder the way
# scripts/test.sh does, builds everything with the compiler cache off and
# prints one line with the CPU-seconds (user + sys of configure and build),
# the registry rows of the built program, the allowance of
# 600 + 0.25 x rows CPU-seconds, and pass or fail (exit status 1 on fail).
#
#   scripts/build-cost.sh [-j JOBS] [--keep DIR]
#
# JOBS defaults to the number of cores; CPU-seconds hardly depend on it.
# --keep builds in DIR (which must not exist) and leaves it there.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs="$2"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    --keep) keep="$2"; shift 2 ;;
    *) echo "usage: $0 [-j JOBS] [--keep DIR]" >&2; exit 2 ;;
  esac
done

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
TIMEFORMAT='%U %S'
if ! times_out=$( { time {
      cmake --preset default -B "$dir" -DFEN_BUILD_TESTS=ON -DFEN_BUILD_BENCHMARKS=ON &&
      cmake --build "$dir" -j "$jobs"; } >"$log" 2>&1; } 2>&1 ); then
  echo "build failed; see $log" >&2
  exit 1
fi
read -r user sys <<<"$times_out"
if [ -z "$keep" ]; then rm -f "$log"; fi

# A registry row is 24 bytes (RegistryEntry in runtime/recomp.h).
section=$(size -A "$dir/FenRecomp" | awk '$1 == "fen_registry" { print $2 }')
rows=$(( ${section:-0} / 24 ))
awk -v u="$user" -v s="$sys" -v rows="$rows" 'BEGIN {
  cpu = u + s; allowance = 600 + 0.25 * rows
  printf "cold build %.0f CPU-s (user %.0f, sys %.0f), registry rows %d, allowance %.0f CPU-s: %s\n",
         cpu, u, s, rows, allowance, cpu <= allowance ? "pass" : "FAIL"
  exit cpu <= allowance ? 0 : 1
}'
