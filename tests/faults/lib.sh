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

# instructionList ROWS ORDER: ORDER is "ascending" (each row sorts before all
# earlier ones) or "shuffled" (short opcodes of hex digits in both cases and
# "?", so that many rows share a key). Mnemonics are m1, m2, ... in input order.
instructionList() {
  awk -v rows="$1" -v order="$2" -f "$faults_dir/instruction_list.awk"
}

# The system's text for an errno name, as strerror gives it.
errorText() {
  perl -MPOSIX -e "print strerror($1)"
}
