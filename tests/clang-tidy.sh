#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs clang-tidy with the checks of .clang-tidy on the generator's sources and
# fails on any finding. CLANG_TIDY names another clang-tidy to run.
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null

clang_tidy=${CLANG_TIDY:-clang-tidy}
build="build-clang-tidy"

if ! command -v "$clang_tidy" >/dev/null; then
  echo "clang-tidy: $clang_tidy not found" >&2
  exit 1
fi
# The compile database is written when the build is configured; nothing needs
# to be built first, since no source of src/ is generated.
if ! configure_log=$(cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON 2>&1); then
  printf '%s\n' "$configure_log" >&2
  echo "clang-tidy: configuring $build failed" >&2
  exit 1
fi

# The sources of src/ that this host compiles: the other host's file-system
# source is not in the database, and its headers are not here.
mapfile -t sources < <(python3 -c 'import json, os, sys
root = os.path.realpath("src")
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if os.path.dirname(path) == root:
        print(os.path.relpath(path))' "$build/compile_commands.json" | LC_ALL=C sort)

# The log keeps everything; the counts of warnings in system headers, which
# clang-tidy leaves out, are left out of the output too. Every finding is an
# error, so the status alone tells; the log gives their number.
log=$build/clang-tidy.log
status=0
"$clang_tidy" -p "$build" --quiet --warnings-as-errors='*' "${sources[@]}" 2>&1 | tee "$log" |
  { grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true; } || status=$?

if [ "$status" -ne 0 ]; then
  findings=$(grep -cE ': (warning|error): .*\]$' "$log" || true)
  echo "clang-tidy: failed, $findings finding(s) in ${#sources[@]} files of src/ (status $status)" >&2
  exit 1
fi
echo "clang-tidy: ${#sources[@]} files of src/, no findings"
