#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A table that cannot grow: under a 64 MiB address-space limit a list of a
# million rows needs more than the limit allows. The run must say so and end
# with status 1 and nothing on standard output, not with an abort or a crash.
# The rows are one line over and over: each goes after its equals, at the end,
# so the run is quick, and the table grows as with any other million rows.
source "$(dirname "$0")/lib.sh"

status=0
yes '07 nopr RR "No operation" g5 esa' | head -n 1000000 |
  (ulimit -v 65536 && exec "$exe") >"$scratch/out" 2>"$scratch/err" || status=${PIPESTATUS[2]}
[ "$status" -eq 1 ] || fail "status $status, expected 1; stderr: $(head -c 500 "$scratch/err")"
[ "$(cat "$scratch/err")" = "Out of memory" ] || fail "stderr: $(head -c 500 "$scratch/err")"
[ ! -s "$scratch/out" ] || fail "the table was written"
