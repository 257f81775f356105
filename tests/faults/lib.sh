# SPDX-License-Identifier: MIT
# Sourced by the fault tests. Each test takes the tablemason binary as its one
# argument, exits 0 when it passes, 77 when a tool it needs is missing, and 1
# with a message when it fails.
set -euo pipefail
export LC_ALL=C

exe=${1:?usage: $0 path/to/tablemason}
faults_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
example_list=$faults_dir/../../examples/instructions.txt
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need() {
  command -v "$1" >/dev/null || { echo "SKIP: $1 is not installed" >&2; exit 77; }
}

# instructionList ROWS ORDER: the benchmark's list of ROWS rows in ORDER,
# ascending, descending or shuffled (bench/make_lists.py).
instructionList() {
  local lists
  lists=$(mktemp -d "$scratch/lists.XXXXXX")
  python3 "$faults_dir/../../bench/make_lists.py" "$lists" "$1"
  cat "$lists/$1-$2.txt"
}
