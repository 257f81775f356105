#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bash tests/make/check.sh GENERATOR [WORK_DIR]
#
# Runs tests/make/Makefile, which is the Makefile that doc/building.md shows,
# with a copy of GENERATOR (tablemason-build) in a directory whose name has a
# space as TABLEMASON_BUILD, in projects under WORK_DIR (emptied first and
# kept, or a temporary directory), and checks what a Make user relies on: the
# table is tablemason's output, the log holds the generator's located
# messages, which say what tablemason says, and the program that includes the
# table prints its rows; after a build the next make runs no command; an edit
# of the list that changes the table rebuilds the program, one that keeps the
# table runs the generator and recompiles nothing; a failed run fails the
# build, keeps the previous table byte for byte, leaves no other file behind
# and is tried again by the next make; the STRICT rule also fails on a
# reported line. Exits 77 when make or a C compiler is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../buildsystem_lib.sh"
checkArguments $# GENERATOR '[WORK_DIR]'
needTools make "${CC:-cc}"

generator=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tablemason=$(dirname "$generator")/tablemason
makeWork "${2:-}"

# The guide shows the Makefile as it is here.
guideBlock Make make >"$work/guide-rules"
same "$here/Makefile" "$work/guide-rules" "doc/building.md does not show tests/make/Makefile"

makeLists

# Users install into paths with spaces; make must pass the path as one word.
mkdir "$work/generator dir"
cp "$generator" "$work/generator dir/"
generator="$work/generator dir/$(basename "$generator")"

project() {
  mkdir "$work/$1"
  cp "$here/Makefile" "$work/$1/"
  cp "$here/../package/consumer.c" "$work/$1/dis.c"
}

# set_list PROJECT LIST: the project's list becomes LIST, edited after the
# last build.
set_list() {
  cp "$work/lists/$2" "$work/$1/opcodes.txt"
  make_newer "$work/$1/opcodes.txt"
}

# The goal that makes TABLE: the program, which includes opcodes.inc; the
# STRICT table is made only when named.
goal() {
  case $1 in
    opcodes.inc) echo dis ;;
    *) echo "$1" ;;
  esac
}

# make GOAL in PROJECT: make.out, make.err, make_status; generator.err is
# make.err without make's own lines.
run_make() {
  make_status=0
  (cd "$work/$1" && make -s TABLEMASON_BUILD="$generator" TABLEMASON_WARNINGS="${warnings:-}" "$2") \
    >"$work/make.out" 2>"$work/make.err" || make_status=$?
  grep -v '^make\(\[[0-9]*\]\)\{0,1\}: ' "$work/make.err" >"$work/generator.err" || true
}

expect_files() {
  local files
  files=$(cd "$work/$1" && shopt -s dotglob nullglob && names=(*) && echo "${names[*]}")
  [ "$files" = "$2" ] || fail "$1 holds '$files', expected '$2'"
}

# expect_settled PROJECT GOAL: the next make of GOAL runs no command (a
# generator and a compiler that would fail are not run) and changes no file.
expect_settled() {
  local status=0
  times "$1"
  cp "$work/times" "$work/times.before"
  (cd "$work/$1" && make -s TABLEMASON_BUILD=false CC=false "$2") >"$work/again.log" 2>&1 || status=$?
  { [ "$status" = 0 ] && [ ! -s "$work/again.log" ]; } ||
    fail "a second make $2 ran a command" "$work/again.log"
  times "$1"
  same "$work/times.before" "$work/times" "a second make $2 changed a file"
}

# expect_built PROJECT TABLE LIST [ROWS] -- FILES...: make builds TABLE from
# LIST, the program prints ROWS when given, and the next make does nothing.
expect_built() {
  local name=$1 target=$2 list=$3 rows=
  shift 3
  [ "$1" = -- ] || { rows=$1; shift; }
  shift
  direct "$list" "$target"
  [ "$reference_status" = 0 ] || fail "tablemason failed on $list"
  [ "$direct_status" = 0 ] || fail "the generator failed on $list" "$work/direct.err"
  run_make "$name" "$(goal "$target")"
  [ "$make_status" = 0 ] || fail "make $(goal "$target") failed on $list" "$work/make.err"
  [ ! -s "$work/make.out" ] || fail "make $target printed on standard output" "$work/make.out"
  same "$work/direct.err" "$work/generator.err" "the log of make $target does not hold the generator's messages"
  same "$work/direct.out" "$work/$name/$target" "$target is not the generator's output for $list"
  if [ -n "$rows" ]; then
    printf '%s\n' "$rows" >"$work/rows.expected"
    "$work/$name/dis" >"$work/rows" || fail "the program of $name failed"
    same "$work/rows.expected" "$work/rows" "the program of $name printed other rows"
  fi
  expect_files "$name" "$*"
  expect_settled "$name" "$(goal "$target")"
}

# expect_failed PROJECT TABLE LIST PREVIOUS FILES... checks that make fails,
# then that the next make runs the generator again and fails the same way.
# PREVIOUS is the table expected to stay, or - for none.
expect_failed() {
  local name=$1 target=$2 list=$3 previous=$4 attempt
  shift 4
  direct "$list" "$target"
  [ "$direct_status" != 0 ] || fail "the generator did not fail on $list" "$work/direct.err"
  for attempt in first second; do
    run_make "$name" "$(goal "$target")"
    [ "$make_status" != 0 ] || fail "make $target succeeded on $list ($attempt run)" "$work/make.err"
    [ ! -s "$work/make.out" ] || fail "make $target printed on standard output" "$work/make.out"
    same "$work/direct.err" "$work/generator.err" \
      "the $attempt failed make $target does not show the generator's messages"
    expect_kept "$previous" "$work/$name/$target"
    expect_files "$name" "$*"
  done
}

built="Makefile dis dis.c dis.o opcodes.inc opcodes.inc.stamp opcodes.txt"
both="Makefile dis dis.c dis.o opcodes-strict.inc opcodes-strict.inc.stamp opcodes.inc opcodes.inc.stamp opcodes.txt"

# The plain rule: built, remade when the list changes, kept when a run fails.
project plain
set_list plain good.txt
expect_built plain opcodes.inc good.txt "2: long short" -- $built
set_list plain longer.txt
expect_built plain opcodes.inc longer.txt "3: third long short" -- $built
cp "$work/plain/opcodes.inc" "$work/previous.inc"
set_list plain bad-cpu.txt
expect_failed plain opcodes.inc bad-cpu.txt "$work/previous.inc" $built
set_list plain good.txt
expect_built plain opcodes.inc good.txt "2: long short" -- $built

# A skipped line fails both rules, and each keeps its previous table.
expect_built plain opcodes-strict.inc good.txt -- $both
cp "$work/plain/opcodes-strict.inc" "$work/previous-strict.inc"
cp "$work/plain/opcodes.inc" "$work/previous.inc"
set_list plain skipped.txt
expect_failed plain opcodes.inc skipped.txt "$work/previous.inc" $both
# With -Wno-error=skipped-line the plain rule builds and shows it.
warnings=-Wno-error=skipped-line
expect_built plain opcodes.inc skipped.txt "2: long short" -- $both
[ -s "$work/generator.err" ] || fail "skipped.txt gave no message"
warnings=
expect_failed plain opcodes-strict.inc skipped.txt "$work/previous-strict.inc" $both
set_list plain bad-cpu.txt
expect_failed plain opcodes-strict.inc bad-cpu.txt "$work/previous-strict.inc" $both

# A generator that fails without a word, as one killed by a signal does,
# fails both rules all the same.
cp "$work/plain/opcodes.inc" "$work/previous.inc"
set_list plain good.txt
installed=$generator
generator=false
expect_failed plain opcodes.inc good.txt "$work/previous.inc" $both
expect_failed plain opcodes-strict.inc good.txt "$work/previous-strict.inc" $both
generator=$installed

# An edit of the list that keeps the table: make runs the rule, which leaves
# the table as it is, so the object that lists it is not compiled again; and
# after it nothing is left to do.
for target in opcodes.inc opcodes-strict.inc; do
  expect_built plain "$target" good.txt -- $both
done
set_list plain commented.txt
for target in opcodes.inc opcodes-strict.inc; do
  times plain
  grep -v -e '^plain/opcodes\.txt ' -e '\.stamp ' "$work/times" >"$work/times.kept"
  (cd "$work/plain" && make -n TABLEMASON_BUILD="$generator" "$(goal "$target")") >"$work/dry-run.log" 2>&1
  grep -q -e "-o $target opcodes.txt" "$work/dry-run.log" ||
    fail "after an edit of the list, make -n $(goal "$target") does not run the generator" "$work/dry-run.log"
  expect_built plain "$target" commented.txt -- $both
  times plain
  grep -v -e '^plain/opcodes\.txt ' -e '\.stamp ' "$work/times" >"$work/times.now"
  same "$work/times.kept" "$work/times.now" \
    "an edit of the list that keeps $target rewrote it or rebuilt what lists it"
done

# Without a previous table, a failure leaves none, and no stamp.
project fresh
set_list fresh bad-cpu.txt
expect_failed fresh opcodes.inc bad-cpu.txt - Makefile dis.c opcodes.txt
expect_failed fresh opcodes-strict.inc bad-cpu.txt - Makefile dis.c opcodes.txt
set_list fresh skipped.txt
expect_failed fresh opcodes-strict.inc skipped.txt - Makefile dis.c opcodes.txt
set_list fresh good.txt
expect_built fresh opcodes-strict.inc good.txt -- \
  Makefile dis.c opcodes-strict.inc opcodes-strict.inc.stamp opcodes.txt

echo "make: all checks passed"
