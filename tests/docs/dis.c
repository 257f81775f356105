/* SPDX-License-Identifier: MIT */
/* Prints the mnemonic of every row of the table, one a line. */
#include <stdio.h>

#include "dis.h"

int main(void) {
  int i;
  for (i = 0; i < s390_num_opcodes; ++i) printf("%s\n", s390_opcodes[i].name);
  return 0;
}
