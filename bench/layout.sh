#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times tablemason-build's check of format layouts: each list of
# layout_lists.py, and the real lists of examples/, through tablemason, and
# through tablemason-build into /dev/null with the check and without it
# (-Wno-mask-layout -Wno-opcode-length), in the same run; then the
# instructions that the check adds, counted by callgrind where valgrind is
# there.
#
# usage: bench/layout.sh [RUNS]    (RUNS: timed runs of each command, default 30)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
runs=${1:-30}

command -v hyperfine >/dev/null || { apt-get update -qq && apt-get install -y -qq hyperfine >/dev/null; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTABLEMASON_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tablemason tablemason-build -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >/dev/null
exe=$build/tablemason
build_exe=$build/tablemason-build
off=(-Wno-mask-layout -Wno-opcode-length)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/layout_lists.py" "$work"

echo "| list | table rows | layout warnings | tablemason | checks off | ratio | checks on | ratio | on / off |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for list in "$work"/40000-*.txt "$root"/examples/instructions.txt "$root"/examples/s390-more.txt; do
  name=$(basename "$list" .txt)
  echo "timing $name" >&2
  hyperfine --style none --warmup 3 --runs "$runs" --output pipe --export-json "$work/$name.json" \
    -n tablemason "$exe < $list > /dev/null" \
    -n off "$build_exe ${off[*]} -o /dev/null $list" \
    -n on "$build_exe -o /dev/null $list" >/dev/null 2>"$work/hyperfine.log" ||
    { cat "$work/hyperfine.log" >&2; exit 1; }
  rows=$("$exe" <"$list" | grep -c '^  { "' || true)
  warnings=$("$build_exe" -o /dev/null "$list" 2>&1 | grep -c '\[-W\(mask-layout\|opcode-length\)\]' || true)
  python3 - "$work/$name.json" "$name" "$rows" "$warnings" <<'PY'
import json, sys
medians = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
base, off, on = medians["tablemason"], medians["off"], medians["on"]
print(f"| {sys.argv[2]} | {sys.argv[3]} | {sys.argv[4]} | {base * 1e3:.2f} ms | {off * 1e3:.2f} ms "
      f"| {off / base:.2f} | {on * 1e3:.2f} ms | {on / base:.2f} | {on / off:.2f} |")
PY
done

command -v valgrind >/dev/null || exit 0
echo
echo "| list | instructions, checks off | checks on | on / off |"
echo "|---|---:|---:|---:|"
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : *//p'
}
for list in "$work"/40000-*.txt "$root"/examples/instructions.txt "$root"/examples/s390-more.txt; do
  name=$(basename "$list" .txt)
  without=$(count "$build_exe" "${off[@]}" -o /dev/null "$list")
  with=$(count "$build_exe" -o /dev/null "$list")
  echo "| $name | $without | $with | $(python3 -c "print(f'{$with / $without:.3f}')") |"
done
