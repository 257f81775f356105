// SPDX-License-Identifier: MIT
// Prints the size in bytes of the table's allocation once it holds N rows,
// as the measure against which a run's peak memory is judged.
#include <cstdio>
#include <cstdlib>

#include "opcode_table.hpp"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: table_bytes ROWS\n", stderr);
    return 2;
  }
  long rows = std::strtol(argv[1], nullptr, 10);
  if (!createTable()) return 1;
  for (long i = 0; i < rows; ++i)
    if (!insertOpcode("a7", "x", "RI", 0, 1)) return 1;
  std::printf("%zu\n", sizeof(op_entry) * static_cast<size_t>(max_ops));
  releaseTable();
  return 0;
}
