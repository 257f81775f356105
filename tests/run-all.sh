#!/usr/bin/env bash
# Builds tablemason and runs the whole test suite: with clang++ where it is
# installed, for Windows under wine where MinGW-w64 and wine are installed,
# then with g++ (or the default compiler) plainly and with the address and
# undefined-behaviour sanitizers. A part whose tools are missing is skipped
# with a note, except in CI, which has them all.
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

# have PART TOOL... : true when every tool is on PATH; otherwise says that
# PART is skipped, and fails in CI.
have() {
  local part=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    [ -z "${CI:-}" ] || { echo "$tool is missing" >&2; exit 1; }
    echo "skipped: $part ($tool is not installed)" >&2
    return 1
  done
}

if have "source check" clang-tidy; then bash tests/clang-tidy.sh; fi
if have "suite built with clang" clang clang++; then CC=clang CXX=clang++ run_suite build-clang; fi
if have "Windows suite" x86_64-w64-mingw32-g++ wine; then bash tests/run-windows.sh; fi
run_suite build-sanitize -DTABLEMASON_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build
