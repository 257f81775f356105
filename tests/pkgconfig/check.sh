#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bash tests/pkgconfig/check.sh PREFIX BINDIR DATADIR DOCDIR VERSION [WORK_DIR]
#
# Checks the package installed in PREFIX (BINDIR, DATADIR and DOCDIR relative
# to it) as Make and Autotools users take it: pkg-config finds tablemason.pc
# there alone, gives VERSION and a tablemason_build that is the installed
# generator, and compares versions; the Makefile lines and the configure.ac
# lines of doc/building.md give that generator, and stop make (naming the
# package) and configure when pkg-config finds no tablemason. The licence,
# the Autoconf macro and the bash completion are installed as they are in
# the source tree. Projects are made under WORK_DIR (emptied first and kept,
# or a temporary directory).
# Exits 77 when pkg-config is missing; without autoconf the configure.ac
# lines are not run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../buildsystem_lib.sh"
checkArguments $# PREFIX BINDIR DATADIR DOCDIR VERSION '[WORK_DIR]'
needTools pkg-config
prefix=$1 bindir=$2 datadir=$3 docdir=$4 version=$5
makeWork "${6:-}"

same "$here/../../LICENSE" "$prefix/$docdir/LICENSE" "the installed LICENSE is not the licence"
same "$here/../../share/aclocal/tablemason.m4" "$prefix/$datadir/aclocal/tablemason.m4" \
  "the installed tablemason.m4 is not the macro"
# Where bash-completion looks for the completion of tablemason-build.
same "$here/../../share/bash-completion/completions/tablemason-build" \
  "$prefix/$datadir/bash-completion/completions/tablemason-build" \
  "the installed completion of tablemason-build is not the one of the source tree"

# Only the installed package: no other .pc file may answer.
export PKG_CONFIG_LIBDIR=$prefix/$datadir/pkgconfig PKG_CONFIG_PATH=
generator=$prefix/$bindir/tablemason-build

# expect_output WHAT EXPECTED COMMAND...: COMMAND succeeds and prints EXPECTED.
expect_output() {
  local what=$1 expected=$2 status=0
  shift 2
  "$@" >"$work/out" 2>&1 || status=$?
  printf '%s\n' "$expected" >"$work/expected"
  [ "$status" = 0 ] || fail "$what failed" "$work/out"
  same "$work/expected" "$work/out" "$what printed other things"
}

expect_output "pkg-config --modversion" "$version" pkg-config --modversion tablemason
expect_output "pkg-config --variable=tablemason_build" "$generator" \
  pkg-config --variable=tablemason_build tablemason
expect_output "the generator that pkg-config names" "tablemason-build $version" "$generator" --version
pkg-config --exists "tablemason >= $version" || fail "pkg-config: tablemason is not $version or later"
! pkg-config --exists "tablemason > $version" || fail "pkg-config: tablemason is later than $version"

# The guide's Makefile lines.
mkdir "$work/make"
{ guideBlock pkg-config make; printf 'print:\n\t@echo "$(TABLEMASON_BUILD)"\n'; } >"$work/make/Makefile"
expect_output "the guide's Makefile line" "$generator" make -s -C "$work/make" print
# Where pkg-config finds no tablemason, make stops at once and names it.
make_status=0
PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR=$work/none make -s -C "$work/make" print >"$work/make.out" 2>"$work/make.err" ||
  make_status=$?
[ "$make_status" = 2 ] || fail "the guide's Makefile lines ran without tablemason" "$work/make.out"
echo "Makefile:3: *** pkg-config found no package tablemason: install it, or add its share/pkgconfig to PKG_CONFIG_PATH.  Stop." \
  >"$work/make.expected"
same "$work/make.expected" "$work/make.err" "make without tablemason did not name the missing package"
same /dev/null "$work/make.out" "make without tablemason printed something"

# The guide's configure.ac lines, with tablemason found and without it.
if command -v autoconf >/dev/null && command -v aclocal >/dev/null; then
  mkdir "$work/autoconf"
  { echo 'AC_INIT([dis], [1.0])'
    guideBlock pkg-config autoconf
    echo 'AC_MSG_NOTICE([TABLEMASON_BUILD is $TABLEMASON_BUILD])'
    echo 'AC_OUTPUT'; } >"$work/autoconf/configure.ac"
  (cd "$work/autoconf" && aclocal && autoconf) >"$work/autoconf.log" 2>&1 ||
    fail "aclocal and autoconf failed on the guide's configure.ac lines" "$work/autoconf.log"
  (cd "$work/autoconf" && ./configure) >"$work/configure.log" 2>&1 ||
    fail "configure with the guide's lines failed" "$work/configure.log"
  grep -x "configure: TABLEMASON_BUILD is $generator" "$work/configure.log" >/dev/null ||
    fail "configure with the guide's lines did not take the installed generator" "$work/configure.log"
  status=0
  (cd "$work/autoconf" && PKG_CONFIG_LIBDIR=$work/autoconf ./configure) >"$work/configure.log" 2>&1 ||
    status=$?
  [ "$status" != 0 ] || fail "configure with the guide's lines went on without tablemason" "$work/configure.log"
  grep -x "configure: error: pkg-config found no tablemason 1.0 or later" "$work/configure.log" >/dev/null ||
    fail "configure with the guide's lines did not say that it found no tablemason" "$work/configure.log"
else
  echo "skipped: the configure.ac lines (autoconf is not installed)"
fi

echo "pkg-config: all checks passed"
