#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bash tests/meson/check.sh GENERATOR [WORK_DIR]
#
# Builds the project in this directory, whose rules are the ones that
# doc/building.md shows, under WORK_DIR (emptied first and kept, or a
# temporary directory), with GENERATOR (tablemason-build) found as a user
# finds the installed one: its directory on PATH, or named in a native file;
# and in a cross build, where the cross file's tablemason-build must not be
# taken. Checks that the table is the output of the tablemason beside
# GENERATOR and the consumer that includes it runs; that the generator's
# messages are in the build log, when the build succeeds as when it fails;
# that an unchanged table is left as it is, so nothing is rebuilt; that a
# change of the list or of the generator makes it again; that a failed run
# fails the build, keeps the previous table byte for byte or leaves none, and
# is tried again by the next build; that the STRICT table fails the same
# way on a skipped line and is made on a clean list; and that a build set up
# with the native file survives a reinstalled generator. The generator is
# touched and replaced by a copy of itself. Meson is run as $TABLEMASON_MESON (default meson). Exits
# 77 when meson or ninja is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../buildsystem_lib.sh"
checkArguments $# GENERATOR '[WORK_DIR]'
read -r -a meson <<<"${TABLEMASON_MESON:-meson}"
needTools "${meson[0]}" ninja

generator=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bindir=$(dirname "$generator")
tablemason=$bindir/tablemason
if [ "$(basename "$generator")" != tablemason-build ]; then
  echo "the generator must be called tablemason-build, as meson looks it up by that name" >&2
  exit 2
fi
[ -x "$tablemason" ] || { echo "no tablemason beside $generator" >&2; exit 2; }
makeWork "${2:-}"
user_path=$PATH
"${meson[@]}" --version >"$work/meson-version" 2>&1 ||
  fail "${meson[*]} does not run" "$work/meson-version"

# The guide's rules are part of meson.build as they are.
guideBlock Meson meson >"$work/guide-rule"
python3 -c 'import sys; rule, build = (open(n).read() for n in sys.argv[1:])
sys.exit(not (rule and rule in build))' "$work/guide-rule" "$here/meson.build" ||
  fail "tests/meson/meson.build does not hold the rules that doc/building.md shows" \
    "$work/guide-rule"

makeLists
mkdir "$work/src"
cp "$here/meson.build" "$here/../package/consumer.c" "$work/src/"

# A tablemason-build that must never be run: first on PATH when a native file
# names the generator, and the host machine's in the cross file. It gives a
# version that passes, so that only the choice of program keeps it out.
mkdir "$work/decoy"
cat >"$work/decoy/tablemason-build" <<'EOF'
#!/bin/sh
[ "$1" != --version ] || { echo "tablemason-build 1.0.0"; exit 0; }
echo "the wrong tablemason-build ran" >&2
exit 1
EOF
chmod +x "$work/decoy/tablemason-build"
printf "[binaries]\ntablemason-build = '%s'\n" "$generator" >"$work/native.ini"
# The host machine is this one, so that its compiler serves.
endian=$(python3 -c 'import sys; print(sys.byteorder)')
system=$(uname -s | tr '[:upper:]' '[:lower:]')
cpu=$(uname -m)
case $cpu in
  arm64) cpu_family=aarch64 ;;
  amd64) cpu_family=x86_64 ;;
  *) cpu_family=$cpu ;;
esac
cat >"$work/cross.ini" <<EOF
[binaries]
c = '${CC:-cc}'
tablemason-build = '$work/decoy/tablemason-build'

[host_machine]
system = '$system'
cpu_family = '$cpu_family'
cpu = '$cpu'
endian = '$endian'
EOF

# set_list LIST: the project's list becomes LIST, edited after the last build.
set_list() {
  list=$1
  cp "$work/lists/$list" "$work/src/opcodes.txt"
  make_newer "$work/src/opcodes.txt"
}

# The PATH of the builds in BUILD_DIR: the one under native has the decoy
# first, the others the generator's directory.
path_of() {
  case $1 in
    native) echo "$work/decoy:$user_path" ;;
    *) echo "$bindir:$user_path" ;;
  esac
}

# setup BUILD_DIR [MESON_ARGS...]
setup() {
  local dir=$1
  shift
  PATH=$(path_of "$dir") "${meson[@]}" setup "$@" "$work/$dir" "$work/src" >"$work/setup.log" 2>&1 ||
    fail "meson setup $dir failed" "$work/setup.log"
}

# ninja_for BUILD_DIR TARGET ARGS...: ninja in BUILD_DIR on the goal that
# builds TARGET: the default one, with the consumer, for opcodes.inc; the
# STRICT table is built only when named.
ninja_for() {
  local dir=$1 target=$2
  shift 2
  [ "$target" = opcodes.inc ] || set -- "$@" "$target"
  (cd "$work/$dir" && PATH=$(path_of "$dir") ninja "$@")
}

# build BUILD_DIR TARGET: build.log, build_status; generator.err is what the
# log shows of the run that makes TARGET. ninja runs the command itself and
# prints its output after the line that announces it or, when it fails, after
# the FAILED line and the command line.
build() {
  build_status=0
  ninja_for "$1" "$2" >"$work/build.log" 2>&1 || build_status=$?
  awk -v announce="] Generating $2 " '
    command { command = 0; inside = 1; next }
    /^FAILED: / { inside = 0; command = 1; next }
    /^\[[0-9]+\/[0-9]+\] / || /^ninja: / { inside = index($0, announce) > 0; next }
    inside' "$work/build.log" >"$work/generator.err"
}

up_to_date() {
  ninja_for "$1" "$2" -n >"$work/dry-run.log" 2>&1
  [ "$(cat "$work/dry-run.log")" = "ninja: no work to do." ]
}

# The list as the rules name it from their build directory, and so from
# $work/direct, which direct runs the generator in: each is a directory of
# $work, so the messages name the same file.
rule_list=../src/opcodes.txt

# expect_built BUILD_DIR TARGET [ROWS]: the table is tablemason's output, the
# log shows the generator's messages, nothing is left to do, and the consumer,
# when ROWS is given, prints ROWS.
expect_built() {
  direct "$list" "$2" "$rule_list"
  [ "$direct_status" = 0 ] || fail "the generator failed on $list" "$work/direct.err"
  build "$1" "$2"
  [ "$build_status" = 0 ] || fail "the build of $1 $2 failed on $list" "$work/build.log"
  same "$work/direct.err" "$work/generator.err" \
    "the log of $1 $2 on $list does not show the generator's messages"
  same "$work/direct.out" "$work/$1/$2" "$1/$2 is not tablemason's output for $list"
  expect_no_strays "$1" opcodes.inc opcodes-strict.inc
  if [ $# -gt 2 ]; then
    printf '%s\n' "$3" >"$work/rows.expected"
    "$work/$1/consumer" >"$work/rows" || fail "the consumer of $1 failed"
    same "$work/rows.expected" "$work/rows" "the consumer of $1 printed other rows"
  fi
  up_to_date "$1" "$2" || fail "$1 $2 is not up to date after a build" "$work/dry-run.log"
}

# expect_failed BUILD_DIR TARGET PREVIOUS: the build fails and shows the
# generator's messages, the table stays PREVIOUS (or - for none), and the next
# build runs the generator again and fails the same way.
expect_failed() {
  local attempt
  direct "$list" "$2" "$rule_list"
  [ "$direct_status" != 0 ] || fail "the generator did not fail on $list"
  for attempt in first second; do
    build "$1" "$2"
    [ "$build_status" != 0 ] || fail "the build of $1 $2 succeeded on $list ($attempt run)" "$work/build.log"
    same "$work/direct.err" "$work/generator.err" \
      "the $attempt failed build of $1 $2 does not show the generator's messages"
    expect_kept "$3" "$work/$1/$2"
    expect_no_strays "$1" opcodes.inc opcodes-strict.inc
    ! up_to_date "$1" "$2" || fail "$1 $2 looks up to date after a failed build"
  done
}

mtimes() {
  python3 -c 'import os, sys; [print(n, os.stat(n).st_mtime_ns) for n in sys.argv[1:]]' \
    "$work/$1/opcodes.inc" "$work/$1/consumer"
}

# The generator's directory on PATH.
set_list good.txt
setup path
expect_built path opcodes.inc "2: long short"

# A skipped line fails the build, which keeps the previous table.
cp "$work/path/opcodes.inc" "$work/previous.inc"
set_list skipped.txt
! up_to_date path opcodes.inc || fail "an edited list left the table up to date"
expect_failed path opcodes.inc "$work/previous.inc"
# With -Wno-error=skipped-line in tablemason_warnings the line is left out,
# with its warning in the log, and the build goes on.
sed -i 's/^tablemason_warnings = \[\]$/tablemason_warnings = ['"'"'-Wno-error=skipped-line'"'"']/' \
  "$work/src/meson.build"
grep -q "^tablemason_warnings = \['-Wno-error=skipped-line'\]$" "$work/src/meson.build" ||
  fail "the guide's meson.build has no empty tablemason_warnings" "$work/src/meson.build"
warnings=-Wno-error=skipped-line
expect_built path opcodes.inc "2: long short"
warnings=
sed -i 's/^tablemason_warnings = .*$/tablemason_warnings = []/' "$work/src/meson.build"

set_list longer.txt
expect_built path opcodes.inc "3: third long short"
make_newer "$generator"
! up_to_date path opcodes.inc || fail "a newer generator left the table up to date"
expect_built path opcodes.inc "3: third long short"

cp "$work/path/opcodes.inc" "$work/previous.inc"
set_list bad-cpu.txt
expect_failed path opcodes.inc "$work/previous.inc"
set_list good.txt
expect_built path opcodes.inc "2: long short"

# STRICT: a skipped line fails the build and keeps the previous table; a clean
# list makes it again.
expect_built path opcodes-strict.inc
cp "$work/path/opcodes-strict.inc" "$work/previous-strict.inc"
set_list skipped.txt
expect_failed path opcodes-strict.inc "$work/previous-strict.inc"
set_list longer.txt
expect_built path opcodes-strict.inc

# Named in a native file, with another tablemason-build first on PATH; a
# failure without a previous table leaves none.
set_list bad-cpu.txt
setup native --native-file "$work/native.ini"
expect_failed native opcodes.inc -
set_list skipped.txt
expect_failed native opcodes-strict.inc -
set_list good.txt
expect_built native opcodes.inc "2: long short"
# The generator reinstalled, a newer file at the same path: Meson regenerates
# its build files, and finds the generator again through the native file
# with the other tablemason-build first on PATH.
cp -p "$generator" "$generator.new"
mv -f "$generator.new" "$generator"
make_newer "$generator"
! up_to_date native opcodes.inc || fail "a reinstalled generator left the table up to date"
expect_built native opcodes.inc "2: long short"

# A cross build runs the build machine's generator, not the host's.
setup cross --cross-file "$work/cross.ini"
expect_built cross opcodes.inc "2: long short"

echo "meson: all checks passed"
