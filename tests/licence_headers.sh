#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bash tests/licence_headers.sh SOURCE_DIR
#
# Every source, CMake and script file of the tree starts with its licence
# line, in its language's comment: the first line, or the second after a
# "#!" line. Files of data are left out: the instruction lists, the fuzz
# corpus, the golden tables, and the files that doc/building.md shows whole
# (a licence line there would be one more line for users to copy). Build
# trees (build*/) are not looked at.
set -euo pipefail
export LC_ALL=C

[ $# = 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
cd "$1"

# The comment of each kind of file, by name.
comment_of() {
  case $1 in
    *.c | *.h) echo '/* SPDX-License-Identifier: MIT */' ;;
    *.cpp | *.hpp) echo '// SPDX-License-Identifier: MIT' ;;
    */CMakeLists.txt | *.cmake | */meson.build | *.m4 | *.sh | *.py | */completions/*)
      echo '# SPDX-License-Identifier: MIT' ;;
    *) [ "$(head -c 2 "$1")" != '#!' ] || echo '# SPDX-License-Identifier: MIT' ;;
  esac
}

missing=()
checked=0
while IFS= read -r -d '' file; do
  case $file in
    ./tests/golden/* | ./fuzz/corpus/* | ./tests/make/Makefile | ./tests/autotools/configure.ac | \
      ./tests/autotools/Makefile.am) continue ;;
  esac
  expected=$(comment_of "$file")
  [ -n "$expected" ] || continue
  checked=$((checked + 1))
  line=1
  [ "$(head -c 2 "$file")" != '#!' ] || line=2
  [ "$(sed -n "${line}p" "$file")" = "$expected" ] || missing+=("${file#./}")
done < <(find . \( -path './build*' -o -path ./.git -o -path ./out \) -prune -o -type f -print0 | sort -z)

[ "$checked" -gt 0 ] || { echo "no source file found under $1" >&2; exit 1; }
if [ ${#missing[@]} -gt 0 ]; then
  printf 'FAIL: these files do not start with their SPDX-License-Identifier line:\n' >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "licence lines: all $checked files start with theirs"
