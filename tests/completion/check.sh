#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bash tests/completion/check.sh COMPLETION GENERATOR
#
# Loads the bash completion COMPLETION and checks what COMPREPLY holds for
# words of a tablemason-build command line: against the fake program of this
# directory, whose --help lists warning options and names, and against
# GENERATOR, the real one, whose --help gives the options it has. Files are
# completed in a directory of known files, one of whose names has a space.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# = 2 ] || { echo "usage: $0 COMPLETION GENERATOR" >&2; exit 2; }
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
generator=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
fake=$here/fake-tablemason-build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch list.txt lists.txt "old table.inc"
mkdir tables

source "$completion"
[ "$(complete -p tablemason-build)" = "complete -F _tablemason_build tablemason-build" ] ||
  { echo "FAIL: the completion is not bound to tablemason-build" >&2; exit 1; }

failures=0
# expect PROGRAM 'WORDS' EXPECTED...: completing the last of WORDS (split at
# blanks; a trailing blank is an empty last word) gives EXPECTED.
expect() {
  local program=$1 line=$2
  shift 2
  read -r -a COMP_WORDS <<<"$line"
  [[ $line != *' ' ]] || COMP_WORDS+=("")
  COMP_WORDS=("$program" "${COMP_WORDS[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tablemason_build || true
  # bash shows the words sorted, so their order is not compared.
  local got expected
  got=$(printf '[%s]\n' "${COMPREPLY[@]+"${COMPREPLY[@]}"}" | LC_ALL=C sort | tr -d '\n')
  expected=$(printf '[%s]\n' "$@" | LC_ALL=C sort | tr -d '\n')
  if [ "$got" != "$expected" ]; then
    echo "FAIL: tablemason-build $line| ($(basename "$program")): got $got, expected $expected" >&2
    failures=$((failures + 1))
  fi
}

# Options, with the generic -W forms as the prefixes they are.
expect "$fake" '-' -o --output --strict --color --sarif -fmax-errors= -w -Werror -W -Wno- -Werror= \
  -Wno-error= --help --version -Wcut-field -Wno-cut-field -Werror=cut-field -Wno-error=cut-field \
  -Wnever-decoded -Wno-never-decoded -Werror=never-decoded -Wno-error=never-decoded
expect "$fake" '--s' --strict --sarif
expect "$fake" '--str' --strict
expect "$fake" '--c' --color
expect "$fake" '-f' -fmax-errors=
expect "$fake" '--nothing'
# Warning names after each prefix.
expect "$fake" '-Wc' -Wcut-field
expect "$fake" '-Wno-' -Wno- -Wno-error= -Wno-cut-field -Wno-never-decoded -Wno-error=cut-field \
  -Wno-error=never-decoded
expect "$fake" '-Wno-n' -Wno-never-decoded
expect "$fake" '-Werror=' -Werror= -Werror=cut-field -Werror=never-decoded
expect "$fake" '-Wno-error=c' -Wno-error=cut-field
expect "$fake" '-Werror=x'
# Files after -o, in each of its forms, and for the list.
expect "$fake" '-o ' lists.txt list.txt "old table.inc" tables
expect "$fake" '-o li' lists.txt list.txt
expect "$fake" '--output o' "old table.inc"
expect "$fake" '-oo' "-oold table.inc"
expect "$fake" '--output=t' --output=tables
expect "$fake" '-o table.inc l' lists.txt list.txt
expect "$fake" '--strict -o table.inc ' lists.txt list.txt "old table.inc" tables
# The real program's options, from its own --help.
expect "$generator" '--s' --sarif= --strict
expect "$generator" '-Wno-ne' -Wno-never-decoded
expect "$generator" '--v' --version
expect "$generator" '-o ta' tables

[ "$failures" = 0 ] || exit 1
echo "completion: all checks passed"
