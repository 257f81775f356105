# SPDX-License-Identifier: MIT
# Sourced by the check.sh of tests/make, tests/meson, tests/autotools and
# tests/pkgconfig first. checkArguments stops a script called wrongly,
# needTools skips a test whose tools are missing; makeWork sets up `work`;
# `fail` and `same` report a failure; `direct` runs `generator` (the
# tablemason-build to test) and `tablemason` (the one beside it), which the
# script sets.
export LC_ALL=C
# A make above this one (ctest under make) must not pass its flags down.
unset MAKEFLAGS MFLAGS MAKELEVEL

# checkArguments COUNT NAME...: exits 2 with the usage line unless COUNT
# arguments were given, one for each NAME, or for each but the last ones in
# brackets.
checkArguments() {
  local count=$1 required=0 name
  shift
  for name in "$@"; do
    [[ $name == \[* ]] || required=$((required + 1))
  done
  if [ "$count" -lt "$required" ] || [ "$count" -gt $# ]; then
    echo "usage: $0 $*" >&2
    exit 2
  fi
}

# needTools TOOL...: exits 77, for a skipped test, when a TOOL is missing.
needTools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
  done
}

# makeWork [WORK_DIR]: `work` is WORK_DIR (emptied first and kept), or a
# temporary directory removed at exit.
makeWork() {
  if [ -n "${1:-}" ]; then
    work=$1
    rm -rf "$work"
    mkdir -p "$work"
  else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
  fi
  work=$(cd "$work" && pwd)
}

# fail MESSAGE FILE...: the message, then each file shown in full.
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  shift
  for file in "$@"; do
    printf -- '--- %s\n' "$file" >&2
    cat "$file" >&2
  done
  exit 1
}

# same EXPECTED ACTUAL MESSAGE: byte for byte, or the difference and the failure.
same() {
  cmp -s "$1" "$2" || { diff -u "$1" "$2" >&2 || true; fail "$3"; }
}

# guideBlock SECTION LANGUAGE: the first code block of that language in the
# section "## SECTION" of doc/building.md.
guideBlock() {
  local guide
  guide=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/doc/building.md
  [ -f "$guide" ] || fail "$guide is missing"
  awk -v title="## $1" -v fence="\`\`\`$2" '
    $0 == title { section = 1; next }
    section && /^## / { exit }
    section && $0 == fence { inside = 1; next }
    inside && /^```$/ { exit }
    inside' "$guide"
}

# The lists of the checks, in $work/lists: good.txt and bad-cpu.txt of
# tests/package, longer.txt with one row more, skipped.txt, whose third line
# lacks its modes, so it is reported and skipped, and commented.txt, an edit
# of good.txt that keeps the table: the tables of the last two are that of
# good.txt.
makeLists() {
  local package
  package=$(dirname "${BASH_SOURCE[0]}")/package
  mkdir "$work/lists"
  cp "$package/good.txt" "$package/bad-cpu.txt" "$work/lists/"
  { cat "$package/good.txt"; echo 'b3 third RR "Third" g5 esa'; } >"$work/lists/longer.txt"
  { cat "$package/good.txt"; echo 'b3 third RR "Third" g5'; } >"$work/lists/skipped.txt"
  { cat "$package/good.txt"; echo '# edited'; } >"$work/lists/commented.txt"
}

# expect_kept PREVIOUS FILE: after a failed build, FILE is byte for byte the
# file PREVIOUS, or absent where PREVIOUS is -.
expect_kept() {
  if [ "$1" = - ]; then
    [ ! -e "$2" ] || fail "a failed build left $2 behind"
  else
    same "$1" "$2" "a failed build changed the previous $2"
  fi
}

# expect_no_strays DIR NAME...: $work/DIR holds no file named like a table
# but the NAMEs, such as a temporary one left behind.
expect_no_strays() {
  local dir=$1 strays
  shift
  strays=$(cd "$work/$dir" && shopt -s dotglob nullglob && files=(*opcodes*) &&
    for file in "${files[@]}"; do
      case " $* " in *" $file "*) ;; *) echo "$file" ;; esac
    done)
  [ -z "$strays" ] || fail "$dir holds $strays"
}

# times DIR...: each file under the directories of $work with its time, in
# $work/times.
times() {
  (cd "$work" && find "$@" -type f -printf '%p %T@\n' | sort) >"$work/times"
}

# make_newer FILE: FILE becomes newer than every file made so far, even where
# file times are coarse, as an edit after the last build would be.
make_newer() {
  touch "$work/stamp"
  until [ "$1" -nt "$work/stamp" ]; do touch "$1"; done
}

# direct LIST TARGET [NAME]: what the rule of TARGET is to show for LIST (of
# $work/lists). tablemason's table of LIST in direct.out, with
# reference_status; and the generator run by hand as the rule runs it
# (--strict for opcodes-strict.inc), from the empty directory $work/direct, on
# the list named NAME from there, or else on a copy of LIST put there as
# opcodes.txt: its messages in direct.err, with direct_status. $warnings, when
# set, holds warning options that the rule is given too. Those messages
# must say what tablemason says (but for its blank lines), so that a generator
# that hides them cannot pass for one whose log shows them.
direct() {
  # shellcheck disable=SC2206 # $warnings holds options, split at blanks
  local args=(${warnings:-} -o "$2" "${3:-opcodes.txt}")
  [ "$2" != opcodes-strict.inc ] || args=(--strict "${args[@]}")
  reference_status=0
  "$tablemason" <"$work/lists/$1" >"$work/direct.out" 2>"$work/tablemason.err" ||
    reference_status=$?
  rm -rf "$work/direct"
  mkdir "$work/direct"
  [ $# -gt 2 ] || cp "$work/lists/$1" "$work/direct/opcodes.txt"
  direct_status=0
  (cd "$work/direct" && "$generator" "${args[@]}") >/dev/null 2>"$work/direct.err" ||
    direct_status=$?
  # One message of the build for each of tablemason's: a skipped line or
  # pattern, an unknown name, or memory that ran out.
  grep -v '^$' "$work/tablemason.err" | sed 's/^.*$/a message/' >"$work/tablemason.said" || true
  grep -E "^[^ ].*: (warning|error): (line skipped|pattern skipped|unknown |Out of memory)" \
    "$work/direct.err" | sed 's/^.*$/a message/' >"$work/direct.said" || true
  if [ "$reference_status" -ne 0 ]; then
    # tablemason stops at its first unknown name; the build reports them all.
    head -n "$(wc -l <"$work/tablemason.said")" "$work/direct.said" >"$work/direct.first"
    mv "$work/direct.first" "$work/direct.said"
  fi
  same "$work/tablemason.said" "$work/direct.said" \
    "tablemason-build does not report what tablemason does on $1"
}
