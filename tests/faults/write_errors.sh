#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A table that cannot be written: standard output on a full device, or
# closed. Either way the run must say why and end with status 1. The cases
# fail at different writes: at the final flush (a table smaller than any
# buffer) and in the middle of the table (one far larger than the buffers).
source "$(dirname "$0")/lib.sh"

instructionList 5000 shuffled >"$scratch/large"

# glibc's texts for the errors, as strerror gives them; they are fixed on
# Linux, the one system these tests run on.
enospc="No space left on device"
ebadf="Bad file descriptor"

expectWriteError() {  # CASE ERROR_TEXT STATUS
  local name=$1 expected="Couldn't write table: $2"
  [ "$3" -eq 1 ] || fail "$name: status $3, expected 1"
  [ "$(cat "$scratch/err")" = "$expected" ] ||
    fail "$name: stderr is '$(cat "$scratch/err")', expected '$expected'"
}

for input in /dev/null "$example_list" "$scratch/large"; do
  status=0
  "$exe" <"$input" >/dev/full 2>"$scratch/err" || status=$?
  expectWriteError "$input to /dev/full" "$enospc" "$status"

  status=0
  "$exe" <"$input" >&- 2>"$scratch/err" || status=$?
  expectWriteError "$input to a closed stdout" "$ebadf" "$status"
done
