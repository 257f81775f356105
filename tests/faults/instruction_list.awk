# Writes an instruction list; see instructionList in lib.sh.
BEGIN {
  srand(1)
  split("g5 g6 z900 z990 z9-109 z9-ec", cpus, " ")
  split("esa zarch esa,zarch", modes, " ")
  digits = "0123456789abcdefABCDEF?"
  for (i = 1; i <= rows; i++) {
    if (order == "ascending") {
      op = sprintf("%08x", i)
    } else {
      op = ""
      for (n = 1 + int(rand() * 4); n > 0; n--) op = op substr(digits, 1 + int(rand() * 23), 1)
    }
    printf "%s m%d RR \"row %d\" %s %s\n", op, i, i, cpus[1 + int(rand() * 6)], modes[1 + int(rand() * 3)]
  }
}
