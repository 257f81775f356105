/* SPDX-License-Identifier: MIT */
/* Prints the number of rows of the generated table and their mnemonics. */
#include <stdint.h>
#include <stdio.h>

struct s390_opcode {
  const char *name;
  uint64_t opcode, mask;
  int format, modes, min_cpu;
};
#define OP8(x) ((uint64_t)(x) << 56)
#define OP16(x) ((uint64_t)(x) << 48)
/* Masks are not used here: the table needs only its names. */
#define MASK_RR 0
#define INSTR_RR 0
#define MASK_RX 0
#define INSTR_RX 0
#define MASK_S 0
#define INSTR_S 0

#include "opcodes.inc"

int main(void) {
  int i;
  printf("%d:", s390_num_opcodes);
  for (i = 0; i < s390_num_opcodes; ++i) printf(" %s", s390_opcodes[i].name);
  printf("\n");
  return 0;
}
