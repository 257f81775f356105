#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check.sh GENERATOR EXAMPLES WORK: the SARIF logs of tablemason-build, on
# lists with a fault of each kind and on the example lists, pass the SARIF
# validator (Sarif.Multitool validate, from the npm package
# @microsoft/sarif-multitool-linux that .ci/run installs): no error in any.
# SARIF_MULTITOOL names the validator, else it is looked for in the cache
# where .ci/run puts it. Exits 77 when it is missing, except in CI.
set -euo pipefail
generator=$1 examples=$2 work=$3
validator=${SARIF_MULTITOOL:-${XDG_CACHE_HOME:-$HOME/.cache}/tablemason/sarif/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool}
if [ ! -x "$validator" ]; then
  [ -z "${CI:-}" ] || { echo "FAIL: the SARIF validator $validator is missing" >&2; exit 1; }
  echo "skipped: the SARIF validator is not installed ($validator)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work"
printf '%s\n' \
  '1a ar RR "add g5 esa' \
  '1b sr RR "sub" z9000 esa,zarh' \
  '1c mr RR "m\xc3\xa9l" g5 esa,zarh' \
  '07 abcdefghijklmnopqr RR "x" g5 esa' \
  '07 s"r RR "x" g5 esa' \
  '07 a??/ RR "x" g5 esa extra' \
  '47 bc RX "x" g5 esa' \
  '470 nop RX "x" g5 esa' \
  'a7?4 j*6 RI "x" g5 esa' >'faults list.txt'
: >empty.txt
cp "$examples/instructions.txt" "$examples/s390-more.txt" .
for list in *.txt; do
  "$generator" --sarif="$list.sarif" -o opcodes.inc "$list" 2>/dev/null || true
  [ -s "$list.sarif" ] || { echo "FAIL: no SARIF log for $list" >&2; exit 1; }
  "$validator" validate "$list.sarif" -o "$list.validation.sarif" >"$list.validation.log" 2>&1 || true
  if grep -E ': error [A-Z]+[0-9]+' "$list.validation.log" >&2 ||
    ! grep -q 'Analysis completed successfully' "$list.validation.log"; then
    cat "$list.validation.log" >&2
    echo "FAIL: the SARIF log of $list does not validate" >&2
    exit 1
  fi
done
echo "SARIF logs valid: $(ls *.txt | wc -l) lists"
