#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bash tests/make/check.sh GENERATOR [WORK_DIR]
#
# Runs the two rules of tests/make/Makefile, which are the lines that
# doc/building.md shows, with a copy of GENERATOR (tablemason-build) in a
# directory whose name has a space as TABLEMASON_BUILD, in projects under
# WORK_DIR (emptied first and kept, or a temporary directory), and checks what
# a Make user relies on: the table is tablemason's output, the log holds the
# generator's located messages, which say what tablemason says, a built table
# is up to date and the next make runs nothing, also after an edit of the list
# that keeps the table; a failed run fails the build, keeps the previous table
# byte for byte, leaves no other file behind and is tried again by the next
# make; the STRICT rule also fails on a reported line. Exits 77 when make is
# missing.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 GENERATOR [WORK_DIR]" >&2
  exit 2
fi
command -v make >/dev/null || { echo "make is not installed"; exit 77; }

here=$(cd "$(dirname "$0")" && pwd)
generator=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tablemason=$(dirname "$generator")/tablemason
# A make above this one (ctest under make) must not pass its flags down.
unset MAKEFLAGS MFLAGS MAKELEVEL
source "$here/../buildsystem_lib.sh"
makeWork "${2:-}"

# The guide shows the Makefile as it is here.
guideBlock Make make >"$work/guide-rules"
same "$here/Makefile" "$work/guide-rules" "doc/building.md does not show tests/make/Makefile"

makeLists
# An edit that keeps the table.
{ cat "$work/lists/good.txt"; echo '# edited'; } >"$work/lists/commented.txt"

# Users install into paths with spaces; make must pass the path as one word.
mkdir "$work/generator dir"
cp "$generator" "$work/generator dir/"
generator="$work/generator dir/$(basename "$generator")"

project() {
  mkdir "$work/$1"
  cp "$here/Makefile" "$work/$1/"
}

# set_list PROJECT LIST: the project's list becomes LIST, edited after the
# last build.
set_list() {
  cp "$work/lists/$2" "$work/$1/opcodes.txt"
  make_newer "$work/$1/opcodes.txt"
}

# make TARGET in PROJECT: make.out, make.err, make_status; generator.err is
# make.err without make's own lines.
run_make() {
  make_status=0
  (cd "$work/$1" && make -s TABLEMASON_BUILD="$generator" "$2") \
    >"$work/make.out" 2>"$work/make.err" || make_status=$?
  grep -v '^make\(\[[0-9]*\]\)\{0,1\}: ' "$work/make.err" >"$work/generator.err" || true
}

# make -q: 0 when TARGET is up to date, 1 when the next make would remake it.
question() {
  question_status=0
  (cd "$work/$1" && make -q TABLEMASON_BUILD="$generator" "$2") >/dev/null 2>&1 || question_status=$?
}

expect_files() {
  local files
  files=$(cd "$work/$1" && shopt -s dotglob nullglob && names=(*) && echo "${names[*]}")
  [ "$files" = "$2" ] || fail "$1 holds '$files', expected '$2'"
}

# expect_built PROJECT TARGET LIST FILES... checks that make builds TARGET,
# then that the next make runs no generator (one that would fail is not run)
# and leaves the table's time as it is.
expect_built() {
  local name=$1 target=$2 list=$3
  shift 3
  direct "$list" "$target"
  [ "$reference_status" = 0 ] || fail "tablemason failed on $list"
  [ "$direct_status" = 0 ] || fail "the generator failed on $list" "$work/direct.err"
  run_make "$name" "$target"
  [ "$make_status" = 0 ] || fail "make $target failed on $list" "$work/make.err"
  [ ! -s "$work/make.out" ] || fail "make $target printed on standard output" "$work/make.out"
  same "$work/direct.err" "$work/generator.err" "the log of make $target does not hold the generator's messages"
  same "$work/direct.out" "$work/$name/$target" "$target is not the generator's output for $list"
  expect_files "$name" "$*"
  question "$name" "$target"
  [ "$question_status" = 0 ] || fail "$target is not up to date after it was built from $list"
  touch -r "$work/$name/$target" "$work/built"
  local status=0
  (cd "$work/$name" && make -s TABLEMASON_BUILD=false "$target") >"$work/again.log" 2>&1 || status=$?
  { [ "$status" = 0 ] && [ ! -s "$work/again.log" ]; } ||
    fail "a second make $target ran the generator" "$work/again.log"
  { [ ! "$work/$name/$target" -nt "$work/built" ] && [ ! "$work/$name/$target" -ot "$work/built" ]; } ||
    fail "a second make $target changed its time"
  expect_files "$name" "$*"
}

# expect_failed PROJECT TARGET LIST PREVIOUS FILES... checks that make fails,
# then that the next make runs the generator again and fails the same way.
# PREVIOUS is the table expected to stay, or - for none.
expect_failed() {
  local name=$1 target=$2 list=$3 previous=$4 attempt
  shift 4
  direct "$list" "$target"
  [ "$direct_status" != 0 ] || fail "the generator did not fail on $list" "$work/direct.err"
  for attempt in first second; do
    run_make "$name" "$target"
    [ "$make_status" != 0 ] || fail "make $target succeeded on $list ($attempt run)" "$work/make.err"
    [ ! -s "$work/make.out" ] || fail "make $target printed on standard output" "$work/make.out"
    same "$work/direct.err" "$work/generator.err" \
      "the $attempt failed make $target does not show the generator's messages"
    expect_kept "$previous" "$work/$name/$target"
    expect_files "$name" "$*"
    question "$name" "$target"
    [ "$question_status" = 1 ] || fail "after a failure, make -q $target gives $question_status, not 1"
  done
}

# The plain rule: built, remade when the list changes, kept when a run fails.
project plain
set_list plain good.txt
expect_built plain opcodes.inc good.txt Makefile opcodes.inc opcodes.txt
set_list plain longer.txt
expect_built plain opcodes.inc longer.txt Makefile opcodes.inc opcodes.txt
cp "$work/plain/opcodes.inc" "$work/previous.inc"
set_list plain bad-cpu.txt
expect_failed plain opcodes.inc bad-cpu.txt "$work/previous.inc" Makefile opcodes.inc opcodes.txt
set_list plain good.txt
expect_built plain opcodes.inc good.txt Makefile opcodes.inc opcodes.txt

# A skipped line: the plain rule builds and shows it, the STRICT rule fails.
expect_built plain opcodes-strict.inc good.txt Makefile opcodes-strict.inc opcodes.inc opcodes.txt
cp "$work/plain/opcodes-strict.inc" "$work/previous-strict.inc"
set_list plain skipped.txt
expect_built plain opcodes.inc skipped.txt Makefile opcodes-strict.inc opcodes.inc opcodes.txt
[ -s "$work/generator.err" ] || fail "skipped.txt gave no message"
expect_failed plain opcodes-strict.inc skipped.txt "$work/previous-strict.inc" \
  Makefile opcodes-strict.inc opcodes.inc opcodes.txt
set_list plain bad-cpu.txt
expect_failed plain opcodes-strict.inc bad-cpu.txt "$work/previous-strict.inc" \
  Makefile opcodes-strict.inc opcodes.inc opcodes.txt

# A generator that fails without a word, as one killed by a signal does,
# fails both rules all the same.
cp "$work/plain/opcodes.inc" "$work/previous.inc"
set_list plain good.txt
installed=$generator
generator=false
expect_failed plain opcodes.inc good.txt "$work/previous.inc" \
  Makefile opcodes-strict.inc opcodes.inc opcodes.txt
expect_failed plain opcodes-strict.inc good.txt "$work/previous-strict.inc" \
  Makefile opcodes-strict.inc opcodes.inc opcodes.txt
generator=$installed

# An edit of the list that keeps the table: the first make runs the rule, which
# leaves the table as it is, and after it the table is up to date.
for target in opcodes.inc opcodes-strict.inc; do
  expect_built plain "$target" good.txt Makefile opcodes-strict.inc opcodes.inc opcodes.txt
done
set_list plain commented.txt
for target in opcodes.inc opcodes-strict.inc; do
  cp "$work/plain/$target" "$work/previous.inc"
  question plain "$target"
  [ "$question_status" = 1 ] || fail "after an edit of the list, make -q $target gives $question_status, not 1"
  expect_built plain "$target" commented.txt Makefile opcodes-strict.inc opcodes.inc opcodes.txt
  same "$work/previous.inc" "$work/plain/$target" "commented.txt changed $target"
done

# Without a previous table, a failure leaves none.
project fresh
set_list fresh bad-cpu.txt
expect_failed fresh opcodes.inc bad-cpu.txt - Makefile opcodes.txt
expect_failed fresh opcodes-strict.inc bad-cpu.txt - Makefile opcodes.txt
set_list fresh skipped.txt
expect_failed fresh opcodes-strict.inc skipped.txt - Makefile opcodes.txt
set_list fresh good.txt
expect_built fresh opcodes-strict.inc good.txt Makefile opcodes-strict.inc opcodes.txt

echo "make: all checks passed"
