#!/usr/bin/env bash
# A table that cannot grow: under a 64 MiB address-space limit a list of a
# million rows needs more than the limit allows. The run must say so and end
# with status 1 and nothing on standard output, not with an abort or a crash.
source "$(dirname "$0")/lib.sh"

status=0
instructionList 1000000 ascending |
  (ulimit -v 65536 && exec "$exe") >"$scratch/out" 2>"$scratch/err" || status=${PIPESTATUS[1]}
[ "$status" -eq 1 ] || fail "status $status, expected 1; stderr: $(head -c 500 "$scratch/err")"
[ "$(cat "$scratch/err")" = "Out of memory" ] || fail "stderr: $(head -c 500 "$scratch/err")"
[ ! -s "$scratch/out" ] || fail "the table was written"
