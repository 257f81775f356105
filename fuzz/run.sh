#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer target with clang and runs it for the given number of
# seconds (default 60) over the seed corpus. Inputs that found new coverage
# collect in build-fuzz/corpus; a failing input is saved in build-fuzz/findings
# and makes this script fail.
#   bash fuzz/run.sh 3600          # an hour
#   bash fuzz/run.sh 3600 -fork=4  # four processes; further arguments go to libFuzzer
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DTABLEMASON_BUILD_FUZZER=ON \
  -DTABLEMASON_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target generator_fuzzer -j "$(nproc)"

mkdir -p "$build/corpus" "$build/findings"
# 4096 bytes hold many 255-byte pieces and enough pattern lines to fill the
# writer's buffer more than once.
"$build/fuzz/generator_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -dict=fuzz/tokens.dict -artifact_prefix="$build/findings/" -print_final_stats=1 \
  "$@" "$build/corpus" fuzz/corpus
