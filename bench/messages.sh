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
command -v valgrind >/dev/null || { echo "valgrind is missing" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 8 --target tablemason tablemason-build >/dev/null
work=$build/messages-lists
mkdir -p "$work"
python3 "$root/bench/make_lists.py" "$work"
python3 "$root/bench/make_lists.py" --worst "$work"
cp "$root/examples/instructions.txt" "$root/examples/s390-more.txt" "$work/"
export GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=2000000000

# instructions COMMAND...: the instructions that callgrind counts for it.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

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
