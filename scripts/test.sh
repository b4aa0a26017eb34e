#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default -DFEN_BUILD_TESTS=ON -DFEN_BUILD_BENCHMARKS=ON
cmake --build --preset default
ctest --preset default
