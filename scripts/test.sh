#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the module and host
# programs end to end, and the comparisons with independent decoders.
#   scripts/test.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

scripts/install-deps.sh test
# Tests on explicitly: the folder may have been configured without them (by
# the demo, say), and a run that finds no test must not pass.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_TESTS=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)"
