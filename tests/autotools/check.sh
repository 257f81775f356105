#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bash tests/autotools/check.sh GENERATOR ACLOCAL_DIR [WORK_DIR]
#
# Builds the project in this directory, whose configure.ac and Makefile.am
# are the ones that doc/building.md shows, under WORK_DIR (emptied first and
# kept, or a temporary directory), with tablemason.m4 from ACLOCAL_DIR and a
# copy of GENERATOR (tablemason-build) on PATH in a directory whose name has
# a space. Checks that configure finds it and says so; that the table is
# tablemason's output and the program that includes it prints its rows; that
# aclocal copied the macro into m4/, and an edit of configure.ac after the
# first build gives a working configure and the table; that
# after a build the next make runs no command; that an edit of the list that
# changes the table rebuilds the program, and one that keeps the table
# recompiles nothing; that a failed run fails the build, shows the
# generator's messages, keeps the previous table and is tried again; that
# make distcheck passes; that the tarball builds where no tablemason-build is
# found, and fails with the macro's message only when the table has to be
# made; that older programs and ones that give no version are passed over,
# a program named with TABLEMASON_BUILD is the one run, and a named one that
# is too old stops configure; and, with MinGW-w64, that a cross build for
# x86_64-w64-mingw32 runs the build machine's generator. Exits 77 when
# autoconf, automake, make or a C compiler is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../buildsystem_lib.sh"
checkArguments $# GENERATOR ACLOCAL_DIR '[WORK_DIR]'
needTools autoreconf autoconf automake make "${CC:-cc}"

generator=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tablemason=$(dirname "$generator")/tablemason
aclocal_dir=$(cd "$2" && pwd)
[ -f "$aclocal_dir/tablemason.m4" ] || { echo "no tablemason.m4 in $aclocal_dir" >&2; exit 2; }
makeWork "${3:-}"

# The guide's blocks are this project's files as they are.
guideBlock Autotools autoconf >"$work/guide-configure.ac"
same "$here/configure.ac" "$work/guide-configure.ac" "doc/building.md does not show tests/autotools/configure.ac"
guideBlock Autotools make >"$work/guide-Makefile.am"
same "$here/Makefile.am" "$work/guide-Makefile.am" "doc/building.md does not show tests/autotools/Makefile.am"

makeLists
cp "$here/opcodes.txt" "$work/lists/project.txt"

# The user's PATH without any tablemason-build, as on a machine without it;
# the generator's directory has a space, which configure must quote for make.
bare_path=
IFS=: read -r -a path_dirs <<<"$PATH"
for dir in "${path_dirs[@]}"; do
  [ -e "$dir/tablemason-build" ] || bare_path=${bare_path:+$bare_path:}$dir
done
bindir="$work/generator dir"
mkdir "$bindir"
cp "$generator" "$tablemason" "$bindir/"
generator=$bindir/tablemason-build
tablemason=$bindir/tablemason
version=$("$generator" --version | sed -n '1s/^tablemason-build //p')
with_path="$bindir:$bare_path"

mkdir "$work/src"
cp "$here/configure.ac" "$here/Makefile.am" "$here/opcodes.txt" "$work/src/"
cp "$here/../package/consumer.c" "$work/src/dis.c"
(cd "$work/src" && ACLOCAL_PATH=$aclocal_dir PATH=$bare_path autoreconf -i) >"$work/autoreconf.log" 2>&1 ||
  fail "autoreconf failed" "$work/autoreconf.log"

# run_configure DIR PATH [ARGS...]: configure in DIR, made afresh beside src
# (or, for the unpacked tarball, in it), with PATH; configure_status, and in
# said what configure says of tablemason-build.
run_configure() {
  local dir=$1 path=$2 script=../src/configure
  shift 2
  if [ "$dir" = dis-1.0 ]; then
    script=./configure
    rm -f "$work/$dir/config.cache"
  else
    rm -rf "${work:?}/$dir"
    mkdir "$work/$dir"
  fi
  configure_status=0
  (cd "$work/$dir" && PATH=$path "$script" "$@") >"$work/configure.log" 2>&1 || configure_status=$?
  grep -i tablemason "$work/configure.log" >"$work/said" || true
}

# expect_said LINE...: what configure said of tablemason-build, whole.
expect_said() {
  printf '%s\n' "$@" >"$work/said.expected"
  same "$work/said.expected" "$work/said" "configure said other things of tablemason-build"
}

# run_make DIR PATH [ARGS...]: make -s in DIR; make.log, make_status, and
# generator.err, the log without make's own lines.
run_make() {
  local dir=$1 path=$2
  shift 2
  make_status=0
  (cd "$work/$dir" && PATH=$path make -s "$@") >"$work/make.log" 2>&1 || make_status=$?
  # The last line of a failed run names the table as the rule spells it.
  grep -v '^make\(\[[0-9]*\]\)\{0,1\}: ' "$work/make.log" | grep -v ': error: not written: ' \
    >"$work/generator.err" || true
}

# expect_settled DIR: the next make runs no command (a generator and a
# compiler that would fail are not run) and changes no file.
expect_settled() {
  times "$1" src
  cp "$work/times" "$work/times.before"
  run_make "$1" "$bare_path" TABLEMASON_BUILD=false CC=false
  { [ "$make_status" = 0 ] && [ ! -s "$work/make.log" ]; } ||
    fail "a second make in $1 ran a command" "$work/make.log"
  times "$1" src
  same "$work/times.before" "$work/times" "a second make in $1 changed a file"
}

# set_list LIST: the project's list becomes LIST, edited after the last build.
set_list() {
  list=$1
  cp "$work/lists/$list" "$work/src/opcodes.txt"
  make_newer "$work/src/opcodes.txt"
}

# expect_built DIR [ROWS]: make in DIR (of the goals in `goals`, or the
# default one) makes the table of the list, with the generator's messages in
# its log; the program prints ROWS, when given; and the next make does
# nothing.
goals=()
expect_built() {
  direct "$list" opcodes.inc ../src/opcodes.txt
  [ "$direct_status" = 0 ] || fail "the generator failed on $list" "$work/direct.err"
  run_make "$1" "$with_path" ${goals[@]+"${goals[@]}"}
  [ "$make_status" = 0 ] || fail "make in $1 failed on $list" "$work/make.log"
  same "$work/direct.err" "$work/generator.err" "the log of make in $1 does not hold the generator's messages"
  same "$work/direct.out" "$work/src/opcodes.inc" "the table is not tablemason's output for $list"
  expect_no_strays src opcodes.txt opcodes.inc opcodes.inc.stamp
  if [ $# -gt 1 ]; then
    printf '%s\n' "$2" >"$work/rows.expected"
    "$work/$1/dis" >"$work/rows" || fail "the program of $1 failed"
    same "$work/rows.expected" "$work/rows" "the program of $1 printed other rows"
  fi
  expect_settled "$1"
}

# The VPATH build, with the generator found on PATH.
run_configure build "$with_path"
[ "$configure_status" = 0 ] || fail "configure failed" "$work/configure.log"
expect_said "checking for tablemason-build 1.0 or later... $generator ($version)"
set_list project.txt
expect_built build "3: long short ar"
same "$aclocal_dir/tablemason.m4" "$work/src/m4/tablemason.m4" "aclocal did not copy tablemason.m4 into m4/"

# An edit of configure.ac after the first build: make runs aclocal again,
# without ACLOCAL_PATH, which finds the macro in m4/, and configure again.
echo 'AC_MSG_NOTICE([configure.ac edited])' >>"$work/src/configure.ac"
make_newer "$work/src/configure.ac"
set_list longer.txt
direct "$list" opcodes.inc ../src/opcodes.txt
run_make build "$with_path"
[ "$make_status" = 0 ] || fail "make after an edit of configure.ac failed" "$work/make.log"
grep -x 'configure: configure.ac edited' "$work/make.log" >/dev/null ||
  fail "make did not run the edited configure" "$work/make.log"
same "$work/direct.out" "$work/src/opcodes.inc" "the table after an edit of configure.ac is not tablemason's output"
[ "$("$work/build/dis")" = "3: third long short" ] ||
  fail "the program after an edit of configure.ac printed other rows"
expect_settled build

# Then with the program as the goal, which make reaches through the table's
# rules alone, without the default goal's first pass over BUILT_SOURCES.
goals=(dis)
set_list longer.txt
expect_built build "3: third long short"

# An edit that keeps the table: the generator runs, and nothing but the stamp
# changes.
set_list good.txt
expect_built build "2: long short"
times build src
grep -v -e '^src/opcodes\.txt ' -e '^src/opcodes\.inc\.stamp ' "$work/times" >"$work/times.kept"
set_list commented.txt
expect_built build "2: long short"
times build src
grep -v -e '^src/opcodes\.txt ' -e '^src/opcodes\.inc\.stamp ' "$work/times" >"$work/times.now"
same "$work/times.kept" "$work/times.now" "an edit of the list that keeps the table rewrote it or rebuilt the program"

# A failed run keeps the table, and the next make runs the generator again.
cp "$work/src/opcodes.inc" "$work/previous.inc"
set_list bad-cpu.txt
direct "$list" opcodes.inc ../src/opcodes.txt
[ "$direct_status" != 0 ] || fail "the generator did not fail on $list"
for attempt in first second; do
  run_make build "$with_path"
  [ "$make_status" != 0 ] || fail "make succeeded on $list ($attempt run)" "$work/make.log"
  same <(grep -v ': error: not written: ' "$work/direct.err") "$work/generator.err" \
    "the $attempt failed make does not show the generator's messages"
  expect_kept "$work/previous.inc" "$work/src/opcodes.inc"
  expect_no_strays src opcodes.txt opcodes.inc opcodes.inc.stamp
done
set_list good.txt
expect_built build "2: long short"

# A skipped line fails the build too, and keeps the table; with
# -Wno-error=skipped-line in TABLEMASON_WARNINGS the line is left out, with
# its warning in the log, and the build goes on.
cp "$work/src/opcodes.inc" "$work/previous.inc"
set_list skipped.txt
run_make build "$with_path"
[ "$make_status" != 0 ] || fail "make succeeded on $list" "$work/make.log"
expect_kept "$work/previous.inc" "$work/src/opcodes.inc"
warnings=-Wno-error=skipped-line
goals=(dis TABLEMASON_WARNINGS=$warnings)
expect_built build "2: long short"
warnings=
set_list good.txt
goals=(dis)
expect_built build "2: long short"
goals=()

# The distribution: make distcheck builds it in a read-only copy.
run_make build "$with_path" distcheck
[ "$make_status" = 0 ] || fail "make distcheck failed" "$work/make.log"
[ -f "$work/build/dis-1.0.tar.gz" ] || fail "make distcheck left no dis-1.0.tar.gz"

# The tarball on a machine without tablemason-build: configure warns, make
# builds it with the table it carries, and fails with the macro's message
# once the table has to be made again.
tar -xzf "$work/build/dis-1.0.tar.gz" -C "$work"
no_program="no tablemason-build 1.0 or later was found on PATH: make will fail if an opcode table has to be made again. Install one, or name it with TABLEMASON_BUILD=PROGRAM."
run_configure dis-1.0 "$bare_path"
[ "$configure_status" = 0 ] || fail "configure of the tarball failed" "$work/configure.log"
expect_said "checking for tablemason-build 1.0 or later... no" "configure: WARNING: $no_program"
run_make dis-1.0 "$bare_path"
[ "$make_status" = 0 ] || fail "the tarball did not build without tablemason-build" "$work/make.log"
[ "$("$work/dis-1.0/dis")" = "2: long short" ] || fail "the program of the tarball printed other rows"
cp "$work/dis-1.0/opcodes.inc" "$work/previous.inc"
make_newer "$work/dis-1.0/opcodes.txt"
run_make dis-1.0 "$bare_path"
[ "$make_status" != 0 ] || fail "make without tablemason-build succeeded on an edited list" "$work/make.log"
echo "error: an opcode table has to be made again, and configure found no tablemason-build 1.0 or later: install one and run configure again, or run configure with TABLEMASON_BUILD=PROGRAM" \
  >"$work/missing.expected"
same "$work/missing.expected" "$work/generator.err" "make without tablemason-build did not say why it failed"
expect_kept "$work/previous.inc" "$work/dis-1.0/opcodes.inc"

# Programs that do not serve are passed over, and configure names them: one
# older than 1.0, and one whose --version names another program.
mkdir "$work/old" "$work/other" "$work/named"
printf '#!/bin/sh\necho "tablemason-build 0.9.0"\n' >"$work/old/tablemason-build"
printf '#!/bin/sh\necho "other 2.0"\n' >"$work/other/tablemason-build"
# A named program that leaves a mark when it runs.
printf '#!/bin/sh\n[ "$1" = --version ] || echo ran >>"%s/named.log"\nexec "%s" "$@"\n' \
  "$work" "$generator" >"$work/named/tablemason-build"
chmod +x "$work/old/tablemason-build" "$work/other/tablemason-build" "$work/named/tablemason-build"
passed_old="configure: passed over $work/old/tablemason-build: it is version 0.9.0, older than 1.0"
passed_other="configure: passed over $work/other/tablemason-build: it does not run, or its --version names no tablemason-build"
run_configure dis-1.0 "$work/old:$work/other:$with_path"
[ "$configure_status" = 0 ] || fail "configure failed" "$work/configure.log"
expect_said "checking for tablemason-build 1.0 or later... $generator ($version)" "$passed_old" "$passed_other"
run_configure dis-1.0 "$work/old:$bare_path"
[ "$configure_status" = 0 ] || fail "configure failed" "$work/configure.log"
expect_said "checking for tablemason-build 1.0 or later... no" "$passed_old" "configure: WARNING: $no_program"

# TABLEMASON_BUILD names the program, before anything on PATH; make runs it.
run_configure dis-1.0 "$work/old:$with_path" TABLEMASON_BUILD="$work/named/tablemason-build"
[ "$configure_status" = 0 ] || fail "configure with TABLEMASON_BUILD failed" "$work/configure.log"
expect_said "checking for tablemason-build 1.0 or later... $work/named/tablemason-build ($version)"
run_make dis-1.0 "$work/old:$with_path"
[ "$make_status" = 0 ] || fail "make with the named program failed" "$work/make.log"
[ "$(cat "$work/named.log" 2>/dev/null)" = ran ] || fail "make did not run the program named with TABLEMASON_BUILD"
run_configure dis-1.0 "$with_path" TABLEMASON_BUILD="$work/old/tablemason-build"
[ "$configure_status" != 0 ] || fail "configure accepted a named tablemason-build older than 1.0"
expect_said "checking for tablemason-build 1.0 or later... no" \
  "configure: error: TABLEMASON_BUILD=$work/old/tablemason-build is not tablemason-build 1.0 or later: it is version 0.9.0, older than 1.0"

# A cross build for Windows runs the build machine's generator, not one with
# the host's prefix that comes first on PATH.
if command -v x86_64-w64-mingw32-gcc >/dev/null; then
  mkdir "$work/host"
  printf '#!/bin/sh\necho "tablemason-build %s"\n[ "$1" = --version ]\n' "$version" \
    >"$work/host/x86_64-w64-mingw32-tablemason-build"
  chmod +x "$work/host/x86_64-w64-mingw32-tablemason-build"
  with_path="$work/host:$with_path"
  # The host's compiler is the one configure finds for --host, not the
  # suite's.
  unset CC CFLAGS
  run_configure cross "$with_path" --host=x86_64-w64-mingw32
  [ "$configure_status" = 0 ] || fail "configure --host=x86_64-w64-mingw32 failed" "$work/configure.log"
  expect_said "checking for tablemason-build 1.0 or later... $generator ($version)"
  set_list longer.txt
  expect_built cross
  [ -f "$work/cross/dis.exe" ] || fail "the cross build made no dis.exe"
else
  echo "skipped: the cross build (x86_64-w64-mingw32-gcc is not installed)"
fi

echo "autotools: all checks passed"
