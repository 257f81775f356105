#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of tablemason-build's messages, by instruction count (callgrind,
# with rep movsb counted as one instruction): tablemason-build into
# /dev/null against tablemason on the lists of make_lists.py and the example
# lists, and on the lists where most rows are warned of, the run with source
# lines and carets against the run without them (-fno-caret-diagnostics).
# Usage: bench/messages.sh [BUILD_DIR] (default build-bench, Release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
. "$root/bench/lib.sh"
buildPrograms
work=$build/messages-lists
mkdir -p "$work"
python3 "$root/bench/make_lists.py" "$work"
python3 "$root/bench/make_lists.py" --worst "$work"
cp "$root/examples/instructions.txt" "$root/examples/s390-more.txt" "$work/"

echo "| list | tablemason | tablemason-build | ratio | with carets | without | ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for list in "$work"/*.txt; do
  name=$(basename "$list" .txt)
  plain=$(instructions "$build/tablemason" <"$list")
  built=$(instructions "$build/tablemason-build" -Wno-error=skipped-line -o /dev/null "$list")
  bare=$(instructions "$build/tablemason-build" -Wno-error=skipped-line -fno-caret-diagnostics \
    -o /dev/null "$list")
  printf '| %s | %s | %s | %.2f | %s | %s | %.2f |\n' "$name" "$plain" "$built" \
    "$(echo "$built / $plain" | bc -l)" "$built" "$bare" "$(echo "$built / $bare" | bc -l)"
done
