#!/usr/bin/env bash
# Builds tablemason twice, plainly and with the address and undefined-behaviour
# sanitizers, and runs the whole test suite against each build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DTABLEMASON_BUILD_TESTS=ON -DTABLEMASON_BUILD_EXAMPLES=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build
run_suite build-sanitize -DTABLEMASON_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
