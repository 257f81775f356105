#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts with callgrind the instructions that tablemason and tablemason-build
# (into /dev/null) execute on each list, and prints, one list a line: its
# name, its table rows, each program's instructions per row and their ratio.
# Counts do not move from run to run the way times do, so two builds can be
# compared a line at a time. glibc would count a `rep movsb` as one
# instruction whatever it moves; the tunable keeps memmove in its vector loop,
# which callgrind counts in proportion to the bytes moved.
#
# usage: bench/instructions.sh BUILD_DIR LIST...   (JOBS: lists at once, default 8)
set -euo pipefail

build=$(cd "$1" && pwd)
shift
export GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=2000000000
export build

countOne() {
  local list=$1 log
  log=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" \
    "$build/tablemason" <"$list" >/dev/null 2>&1
  local plain
  plain=$(sed -n 's/.*Collected : //p' "$log")
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" \
    "$build/tablemason-build" -o /dev/null "$list" >/dev/null 2>&1 || true
  local checked
  checked=$(sed -n 's/.*Collected : //p' "$log")
  rm -f "$log"
  local rows
  rows=$("$build/tablemason" <"$list" | grep -c '^  { "' || true)
  awk -v name="$(basename "$list" .txt)" -v rows="$rows" -v plain="$plain" -v checked="$checked" \
    'BEGIN { per = rows > 0 ? rows : 1;
             printf "%s %d %.0f %.0f %.0f %.0f %.3f\n", name, rows, plain, checked,
                    plain / per, checked / per, checked / plain }'
}
export -f countOne

printf "%s\n" "$@" | xargs -P "${JOBS:-8}" -I {} bash -c 'countOne "$@"' _ {}
