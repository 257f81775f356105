#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds tablemason and runs the whole test suite: with clang++ where it is
# installed, for Windows under wine where MinGW-w64 and wine are installed,
# the package and build-system tests with the oldest CMake supported, the
# releases and packages (tests/release/check.sh), then with g++ (or the default compiler) plainly and with the address and
# undefined-behaviour sanitizers. A part whose tools are missing is skipped
# with a note, except in CI, which has them all.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# run_suite DIR [CMAKE_ARGS...]; CMAKE and CTEST name other tools, and TESTS
# a regular expression of the tests to run.
run_suite() {
  local dir=$1
  shift
  "${CMAKE:-cmake}" -S . -B "$dir" -DTABLEMASON_BUILD_TESTS=ON -DTABLEMASON_BUILD_EXAMPLES=ON "$@"
  "${CMAKE:-cmake}" --build "$dir" -j "$jobs"
  "${CTEST:-ctest}" --test-dir "$dir" --output-on-failure -j "$jobs" -R "${TESTS:-.}"
}

# have PART TOOL... : true when every tool is on PATH (or, given as a path,
# there); otherwise says that PART is skipped, and fails in CI.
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
oldest=../shared/tools/cmake-3.20.0/bin
if have "package and build-system tests with CMake 3.20" "$oldest/cmake"; then
  CMAKE=$oldest/cmake CTEST=$oldest/ctest TESTS='^(package|buildsystem|docs|s390dis)\.' \
    run_suite build-cmake-3.20
fi
if have "release checks" git lintian dpkg-deb dpkg-shlibdeps dpkg-buildflags ninja; then
  bash tests/release/check.sh build-release
fi
run_suite build-sanitize -DTABLEMASON_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build
