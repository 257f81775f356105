#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds tablemason and its tests for 64-bit Windows with MinGW-w64 and
# runs the tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
dir=build-windows

cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DTABLEMASON_BUILD_TESTS=ON -DTABLEMASON_BUILD_EXAMPLES=OFF
cmake --build "$dir" -j "$jobs"

# A wine prefix of the build's own, made without asking for Mono or Gecko, and
# one wineserver for the whole run instead of one started by every test. A
# server left over from an interrupted run of this build is stopped first.
# The prefix takes some 700 MB, so it goes when the run ends.
export WINEPREFIX="$PWD/$dir/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

# The prefix is set up, and wine's background services started, before any
# test: a service started by a test would hold that test's output open, and
# ctest would wait for it. They get a log of their own for the same reason.
log="$dir/wine-prefix.log"
if ! wine cmd /c exit </dev/null >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

ctest --test-dir "$dir" --output-on-failure -j "$jobs"
