#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times tablemason on generated instruction lists against cat, the cost of
# just reading the input and writing output of the same size;
# tablemason-build against tablemason; counts the instructions of both per
# row (bench/instructions.sh); and times the table's placement alone against
# a scan from the front.
#
# usage: bench/run.sh [RUNS]    (RUNS: timed runs of each command, default 30)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
runs=${1:-30}

missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
[ -x /usr/bin/time ] || missing+=(time)
[ -e /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DTABLEMASON_BUILD_BENCH=ON -DTABLEMASON_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tablemason tablemason-build insert_bench table_bytes \
  -j "$(nproc)" >/dev/null
exe=$build/tablemason
build_exe=$build/tablemason-build

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/make_lists.py" "$work"

# Peak memory of a run without rows is the baseline the table adds to.
peakKib() { /usr/bin/time -f %M "$exe" <"$1" 2>&1 >/dev/null | tail -n 1; }
baseline=$(peakKib /dev/null)

for size in 2000 20000; do
  for order in ascending descending shuffled; do
    name=$size-$order
    list=$work/$name.txt
    echo "timing $name" >&2
    # Its warnings about runs of a few milliseconds are expected here.
    hyperfine --style none --warmup 3 --runs "$runs" --output pipe \
      --export-json "$work/$name.json" \
      -n tablemason "$exe < $list" -n cat "cat < $list" >/dev/null 2>"$work/hyperfine.log" ||
      { cat "$work/hyperfine.log" >&2; exit 1; }
    rows=$("$exe" <"$list" | grep -c '^  { "')
    peak=0
    for _ in 1 2 3; do
      kib=$(peakKib "$list")
      [ "$kib" -gt "$peak" ] && peak=$kib
    done
    echo "$name $rows $peak $baseline $("$build/bench/table_bytes" "$rows")" >>"$work/memory.txt"
  done
done

# tablemason-build against tablemason, on the lists above, the real lists of
# examples/ and the lists that cost its check of rows never decoded the most.
# Into /dev/null, which it writes into as it is, it does tablemason's work
# and its checks of the list; into a new file, it also creates the temporary
# file, flushes it to the disk and renames it. Its messages go to a pipe, as
# in a build's log.
python3 "$root/bench/make_lists.py" --worst "$work"
for list in "$work"/2000-*.txt "$work"/20000-*.txt "$root"/examples/instructions.txt \
  "$root"/examples/s390-more.txt "$work"/40000-*.txt; do
  name=$(basename "$list" .txt)
  echo "timing tablemason-build on $name" >&2
  hyperfine --style none --warmup 3 --runs "$runs" --output pipe \
    --prepare "rm -f $work/table.inc" --export-json "$work/build-$name.json" \
    -n tablemason "$exe < $list > /dev/null" \
    -n checked "$build_exe -o /dev/null $list" \
    -n new-file "$build_exe -o $work/table.inc $list" >/dev/null 2>"$work/hyperfine.log" ||
    { cat "$work/hyperfine.log" >&2; exit 1; }
  warnings=$("$build_exe" -o /dev/null "$list" 2>&1 | grep -c ': warning: ' || true)
  echo "$name $("$exe" <"$list" | grep -c '^  { "') $warnings" >>"$work/build.txt"
done

# Instructions per table row (callgrind) of both programs: lists of every
# size in table order, in reverse, nearly sorted and shuffled, a list kept by
# hand, the real lists, and the worst lists at three sizes, to show how each
# cost grows.
command -v valgrind >/dev/null || { apt-get update -qq && apt-get install -y -qq valgrind >/dev/null; }
mkdir -p "$work/counted"
python3 "$root/bench/make_lists.py" --scale "$work/counted"
python3 "$root/bench/make_lists.py" --hand-kept "$work/counted"
for size in 10000 40000 100000; do
  python3 "$root/bench/make_lists.py" --worst "$work/counted" "$size"
done
echo "counting instructions" >&2
bash "$root/bench/instructions.sh" "$build" "$work"/counted/*.txt "$root"/examples/instructions.txt \
  "$root"/examples/s390-more.txt "$work"/20000-ascending.txt | sort -V >"$work/instructions.txt"

echo "timing placement" >&2
"$build/bench/insert_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$work/placement.json" >/dev/null 2>&1

python3 "$root/bench/report.py" "$work"
echo
echo "cores: $(nproc)"
