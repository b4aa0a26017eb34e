#!/usr/bin/env bash
# Builds the program and runs it: scripts/run.sh [path/to/Gloamreach_USA.nds]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default -DFEN_BUILD_TESTS=OFF -DFEN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset default --target FenRecomp
exec ./build/FenRecomp "$@"
