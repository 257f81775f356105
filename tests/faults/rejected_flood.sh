#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# 200 MB of lines that do not scan, made on the fly: every piece must be
# reported, in order, and the process must not grow with what it rejects.
source "$(dirname "$0")/lib.sh"
need /usr/bin/time

long=$(printf 'x%.0s' {1..600})  # read as pieces of 255, 255 and 90
# Five lines that make seven pieces, and the messages for them, each without
# its last newline, which `yes` adds back.
printf -v block '%s\n' 'not an instruction line' '' \
  '1a ar RR_RR "no closing quote g5 esa'$'\r' "$long" $'\t  \t'
printf -v messages "Couldn't scan line %s\n" 'not an instruction line'$'\n' $'\n' \
  '1a ar RR_RR "no closing quote g5 esa'$'\r\n' "${long:0:255}" "${long:255:255}" \
  "${long:510}"$'\n' $'\t  \t\n'
block=${block%$'\n'}
messages=${messages%$'\n'}
blocks=$((200 * 1000 * 1000 / (${#block} + 1)))

repeat() {  # TEXT: the text and a newline, once for every block
  yes "$1" | head -c $((blocks * (${#1} + 1)))
}

# The process's own size, with nothing to read.
/usr/bin/time -f %M -o "$scratch/baseline" "$exe" </dev/null >"$scratch/empty_table"

{ /usr/bin/time -f %M -o "$scratch/peak" "$exe" < <(repeat "$block") \
  2>&1 >"$scratch/out" || echo $? >"$scratch/status"; } |
  cmp - <(repeat "$messages") || fail "the messages do not match the rejected pieces"
[ ! -e "$scratch/status" ] || fail "status $(cat "$scratch/status"), expected 0"
cmp -s "$scratch/out" "$scratch/empty_table" || fail "the output is not the empty table"

baseline=$(tail -n 1 "$scratch/baseline")
peak=$(tail -n 1 "$scratch/peak")
echo "peak resident size: ${peak} KiB, ${baseline} KiB with no input"
[ "$peak" -le $((baseline + 4096)) ] ||
  fail "peak resident size ${peak} KiB grew more than 4 MiB over ${baseline} KiB"
