#!/usr/bin/env bash
# Tens of thousands of rows, in the order lists are usually written and in no
# order at all: the run ends with status 0 and every row comes out once, in
# key order, rows of equal keys in input order.
source "$(dirname "$0")/lib.sh"

rows=40000
for order in ascending shuffled; do
  status=0
  "$exe" < <(instructionList "$rows" "$order") >"$scratch/out" 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "$order list: status $status"
  [ ! -s "$scratch/err" ] || fail "$order list: unexpected messages: $(head -n 3 "$scratch/err")"
  awk -v rows="$rows" -f "$faults_dir/check_order.awk" "$scratch/out" ||
    fail "$order list: the table is out of order"
done
