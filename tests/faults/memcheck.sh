#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Memcheck on runs that end on every path of the driver: a written table, a
# fatal line after the table has grown, and a table that cannot be written.
# Any error, and any leak (the table is released on every path), fails.
source "$(dirname "$0")/lib.sh"
need valgrind

instructionList 3000 shuffled >"$scratch/generated"
cat "$scratch/generated" "$example_list" >"$scratch/mixed"
{ cat "$scratch/generated"; echo '1a ar RR_RR "Add" z10 esa'; } >"$scratch/bad_cpu"
{ cat "$scratch/generated"; echo '1a ar RR_RR "Add" g5 esa,,'; } >"$scratch/bad_modes"

# underMemcheck CASE EXPECTED_STATUS COMMAND...: COMMAND under valgrind, its
# standard error in $scratch/err; fails on any error or leak, or another
# status.
underMemcheck() {
  local status=0
  valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all --log-file="$scratch/valgrind.log" \
    "${@:3}" 2>"$scratch/err" || status=$?
  [ ! -s "$scratch/valgrind.log" ] || fail "$1: $(cat "$scratch/valgrind.log")"
  [ "$status" -eq "$2" ] || fail "$1: status $status, expected $2"
}

memcheck() {  # CASE INPUT OUTPUT EXPECTED_STATUS
  underMemcheck "$1" "$4" "$exe" <"$2" >"$3"
  # The same run outside valgrind must show the same.
  if [ "$3" != /dev/full ]; then
    "$exe" <"$2" >"$scratch/plain" 2>/dev/null || true
    cmp -s "$scratch/plain" "$3" || fail "$1: the output differs from a plain run"
  fi
}

memcheck "example list" "$example_list" "$scratch/out" 0
memcheck "generated list" "$scratch/mixed" "$scratch/out" 0
memcheck "unknown cpu" "$scratch/bad_cpu" "$scratch/out" 1
memcheck "unknown modes" "$scratch/bad_modes" "$scratch/out" 1
memcheck "full device" "$scratch/mixed" /dev/full 1

# tablemason-build, beside it, on each way out: a table written, the same one
# left as it is, a fatal line, --strict on a message, and a table that cannot
# be written.
build=$(dirname "$exe")/tablemason-build
memcheckBuild() {  # CASE EXPECTED_STATUS ARGS...
  underMemcheck "build, $1" "$2" "$build" "${@:3}"
}
{ echo '07 nopr RR "No operation" g5 esa zarch'; cat "$scratch/mixed"; } >"$scratch/warned"
memcheckBuild "table written" 0 -o "$scratch/table" "$scratch/mixed"
memcheckBuild "table unchanged" 0 -o "$scratch/table" "$scratch/mixed"
memcheckBuild "unknown cpu" 1 -o "$scratch/table" "$scratch/bad_cpu"
memcheckBuild "strict" 1 --strict -o "$scratch/table" "$scratch/warned"
memcheckBuild "no such directory" 1 -o "$scratch/missing/table" "$scratch/mixed"
