# Sourced by tests/make/check.sh and tests/meson/check.sh after their own
# checks of the arguments: `work` is WORK_DIR (emptied first and kept), or a
# temporary directory removed at exit; `fail` and `same` report a failure.

if [ -n "${2:-}" ]; then
  work=$2
  rm -rf "$work"
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
work=$(cd "$work" && pwd)
export LC_ALL=C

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

# readmeBlock SECTION LANGUAGE: the first code block of that language in the
# README's section of that title.
readmeBlock() {
  awk -v title="## $1" -v fence="\`\`\`$2" '
    $0 == title { section = 1; next }
    section && /^## / { exit }
    section && $0 == fence { inside = 1; next }
    inside && /^```$/ { exit }
    inside' "$(dirname "${BASH_SOURCE[0]}")/../README.md"
}

# The lists of the checks, in $work/lists: good.txt and bad-cpu.txt of
# tests/package, longer.txt with one row more, and skipped.txt, whose third
# line lacks its modes, so it is reported and skipped: its table is that of
# good.txt.
makeLists() {
  local package
  package=$(dirname "${BASH_SOURCE[0]}")/package
  mkdir "$work/lists"
  cp "$package/good.txt" "$package/bad-cpu.txt" "$work/lists/"
  { cat "$package/good.txt"; echo 'b3 third RR "Third" g5 esa'; } >"$work/lists/longer.txt"
  { cat "$package/good.txt"; echo 'b3 third RR "Third" g5'; } >"$work/lists/skipped.txt"
}
