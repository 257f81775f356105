# Reads a generated table made from instructionList and fails unless its rows
# stand in non-increasing key order, equal keys in input order, one row for
# each of the `rows` input lines.
# A key is compared as text: the opcode's nibbles left-aligned in 16 digits,
# then the cpu level, then the mode bits (opcodes are short enough that the
# cpu level and mode bits never carry into the nibbles).
function nibbles(op) {
  op = tolower(op)
  match(op, /^[0-9a-f]*/)
  return substr(substr(op, 1, RLENGTH) "0000000000000000", 1, 16)
}
/^  \{ "/ {
  mnemonic = $2; gsub(/[",]/, "", mnemonic)
  index_in_input = substr(mnemonic, 2) + 0
  op = $3; sub(/^OP[0-9]+\(0x/, "", op); sub(/LL\),$/, "", op)
  modes = $6 + 0; cpu = $7 + 0
  key = nibbles(op) " " cpu " " modes
  if (count > 0 && (key > last_key || (key == last_key && index_in_input < last_index))) {
    printf "row %d out of order: %s after %s\n", count + 1, $0, last_row
    bad = 1
    exit
  }
  if (seen[index_in_input]++) { printf "row repeated: %s\n", $0; bad = 1; exit }
  last_key = key; last_index = index_in_input; last_row = $0
  count++
}
END {
  if (bad) exit 1
  if (count != rows) { printf "%d rows for %d input lines\n", count, rows; exit 1 }
}
