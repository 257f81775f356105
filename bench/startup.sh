#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up by instruction count (callgrind): both programs on an empty list
# against bare_copy.c, a C program that only copies its input to its output.
# Usage: bench/startup.sh [BUILD_DIR] (default build-bench, Release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
. "$root/bench/lib.sh"
buildPrograms
${CC:-cc} -O2 -o "$build/bare_copy" "$root/bench/bare_copy.c"
empty=$build/empty-list.txt
: >"$empty"

bare=$(instructions "$build/bare_copy" <"$empty")
plain=$(instructions "$build/tablemason" <"$empty")
built=$(instructions "$build/tablemason-build" -Wno-empty-list -o /dev/null "$empty")
echo "| program | instructions | against bare_copy |"
echo "|---|---:|---:|"
printf '| bare_copy | %s | 1.00 |\n' "$bare"
printf '| tablemason | %s | %.2f |\n' "$plain" "$(echo "$plain / $bare" | bc -l)"
printf '| tablemason-build -o /dev/null | %s | %.2f |\n' "$built" "$(echo "$built / $bare" | bc -l)"
