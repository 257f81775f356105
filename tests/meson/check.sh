#!/usr/bin/env bash
# bash tests/meson/check.sh GENERATOR [WORK_DIR]
#
# Builds the project in this directory, whose rule is the one that README.md
# shows, under WORK_DIR (emptied first and kept, or a temporary directory),
# with GENERATOR found as a user finds the installed one: its directory on
# PATH, or named in a native file; and in a cross build, where the cross
# file's tablemason must not be taken. Checks that the table is the
# generator's own output and the consumer that includes it runs; that an
# unchanged table is left as it is, so nothing is rebuilt; that a change of the
# list or of the generator makes it again; and that a failed run fails the
# build, shows the generator's messages, keeps the previous table byte for
# byte or leaves none, and is tried again by the next build. The generator's
# time stamp is touched. Exits 77 when meson or ninja is missing.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 GENERATOR [WORK_DIR]" >&2
  exit 2
fi
for tool in meson ninja; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done

here=$(cd "$(dirname "$0")" && pwd)
generator=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bindir=$(dirname "$generator")
if [ "$(basename "$generator")" != tablemason ]; then
  echo "the generator must be called tablemason, as meson looks it up by that name" >&2
  exit 2
fi
source "$here/../buildsystem_lib.sh"
user_path=$PATH

# The README's rule is part of meson.build as it is.
readmeBlock "Using it from Meson" meson >"$work/readme-rule"
python3 -c 'import sys; rule, build = (open(n).read() for n in sys.argv[1:])
sys.exit(not (rule and rule in build))' "$work/readme-rule" "$here/meson.build" ||
  fail "tests/meson/meson.build does not hold the rule that README.md shows" "$work/readme-rule"

makeLists
mkdir "$work/src"
cp "$here/meson.build" "$here/../package/consumer.c" "$work/src/"

# A tablemason that must never be run: first on PATH when a native file names
# the generator, and the host machine's in the cross file.
mkdir "$work/decoy"
printf '#!/bin/sh\necho "the wrong tablemason ran" >&2\nexit 1\n' >"$work/decoy/tablemason"
chmod +x "$work/decoy/tablemason"
printf "[binaries]\ntablemason = '%s'\n" "$generator" >"$work/native.ini"
endian=$(python3 -c 'import sys; print(sys.byteorder)')
cpu=$(uname -m)
cat >"$work/cross.ini" <<EOF
[binaries]
c = '${CC:-cc}'
tablemason = '$work/decoy/tablemason'

[host_machine]
system = 'linux'
cpu_family = '$cpu'
cpu = '$cpu'
endian = '$endian'
EOF

# Makes FILE newer than every file made so far, even where file times are
# coarse, as an edit after the last build would be.
make_newer() {
  touch "$work/stamp"
  until [ "$1" -nt "$work/stamp" ]; do touch "$1"; done
}

set_list() {
  cp "$work/lists/$1" "$work/src/opcodes.txt"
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
  PATH=$(path_of "$dir") meson setup "$@" "$work/$dir" "$work/src" >"$work/setup.log" 2>&1 ||
    fail "meson setup $dir failed" "$work/setup.log"
}

# Builds BUILD_DIR: build.log, build_status; generator.err is the part of the
# log that meson shows as the generator's standard error.
build() {
  build_status=0
  PATH=$(path_of "$1") ninja -C "$work/$1" >"$work/build.log" 2>&1 || build_status=$?
  sed -n '/^--- stderr ---$/,/^ninja: build stopped/p' "$work/build.log" | sed '1d;$d' \
    >"$work/generator.err"
}

up_to_date() {
  (cd "$work/$1" && PATH=$(path_of "$1") ninja -n) >"$work/dry-run.log" 2>&1
  [ "$(cat "$work/dry-run.log")" = "ninja: no work to do." ]
}

# The generator's own output for LIST: direct.out, direct.err, direct_status.
direct() {
  direct_status=0
  "$generator" <"$work/lists/$1" >"$work/direct.out" 2>"$work/direct.err" || direct_status=$?
}

table_files() {
  (cd "$work/$1" && shopt -s nullglob && files=(opcodes*) && echo "${files[*]}")
}

# expect_built BUILD_DIR LIST ROWS: the table is the generator's output and
# the consumer prints ROWS; nothing is left to do.
expect_built() {
  direct "$2"
  [ "$direct_status" = 0 ] || fail "the generator failed on $2" "$work/direct.err"
  build "$1"
  [ "$build_status" = 0 ] || fail "the build of $1 failed on $2" "$work/build.log"
  same "$work/direct.out" "$work/$1/opcodes.inc" "$1/opcodes.inc is not the generator's output for $2"
  [ "$(table_files "$1")" = opcodes.inc ] || fail "$1 holds $(table_files "$1")"
  printf '%s\n' "$3" >"$work/rows.expected"
  "$work/$1/consumer" >"$work/rows" || fail "the consumer of $1 failed"
  same "$work/rows.expected" "$work/rows" "the consumer of $1 printed other rows"
  up_to_date "$1" || fail "$1 is not up to date after a build" "$work/dry-run.log"
}

# expect_failed BUILD_DIR LIST PREVIOUS: the build fails and shows the
# generator's messages, the table stays PREVIOUS (or - for none), and the next
# build runs the generator again and fails the same way.
expect_failed() {
  local attempt
  direct "$2"
  { cat "$work/direct.err"; echo; } >"$work/shown.expected"
  for attempt in first second; do
    build "$1"
    [ "$build_status" != 0 ] || fail "the build of $1 succeeded on $2 ($attempt run)" "$work/build.log"
    same "$work/shown.expected" "$work/generator.err" \
      "the $attempt failed build of $1 does not show the generator's messages"
    if [ "$3" = - ]; then
      [ -z "$(table_files "$1")" ] || fail "a failed build left $(table_files "$1") in $1"
    else
      same "$3" "$work/$1/opcodes.inc" "a failed build changed the previous table of $1"
      [ "$(table_files "$1")" = opcodes.inc ] || fail "$1 holds $(table_files "$1")"
    fi
    ! up_to_date "$1" || fail "$1 looks up to date after a failed build"
  done
}

mtimes() {
  stat -c '%n %y' "$work/$1/opcodes.inc" "$work/$1/consumer"
}

# The generator's directory on PATH.
set_list good.txt
setup path
expect_built path good.txt "2: long short"

# The same table again: left as it is, and the consumer is not rebuilt.
mtimes path >"$work/mtimes.before"
set_list skipped.txt
! up_to_date path || fail "an edited list left the table up to date"
expect_built path skipped.txt "2: long short"
mtimes path >"$work/mtimes.after"
same "$work/mtimes.before" "$work/mtimes.after" "an unchanged table was written again or its consumer rebuilt"

set_list longer.txt
expect_built path longer.txt "3: third long short"
make_newer "$generator"
! up_to_date path || fail "a newer generator left the table up to date"
expect_built path longer.txt "3: third long short"

cp "$work/path/opcodes.inc" "$work/previous.inc"
set_list bad-cpu.txt
expect_failed path bad-cpu.txt "$work/previous.inc"
set_list good.txt
expect_built path good.txt "2: long short"

# Named in a native file, with another tablemason first on PATH; a failure
# without a previous table leaves none.
set_list bad-cpu.txt
setup native --native-file "$work/native.ini"
expect_failed native bad-cpu.txt -
set_list good.txt
expect_built native good.txt "2: long short"

# A cross build runs the build machine's generator, not the host's.
setup cross --cross-file "$work/cross.ini"
expect_built cross good.txt "2: long short"

echo "meson: all checks passed"
