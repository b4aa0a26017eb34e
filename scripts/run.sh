#!/usr/bin/env bash
# Builds the program and runs it: scripts/run.sh [path/to/Gloamreach_USA.nds]
# The build runs in the repository; the program starts in the caller's folder,
# so a relative ROM path means what it means there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$root"
  scripts/install-deps.sh
  cmake --preset default -DFEN_BUILD_TESTS=OFF -DFEN_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build --preset default --target FenRecomp
)
exec "$root/build/FenRecomp" "$@"
