/* SPDX-License-Identifier: MIT */
/* The floor of start-up: a C program that copies standard input to standard
   output and does nothing else, against which startup.sh counts tablemason. */
#include <stdio.h>

int main(void) {
  char bytes[65536];
  size_t count;
  while ((count = fread(bytes, 1, sizeof bytes, stdin)) > 0) fwrite(bytes, 1, count, stdout);
  return 0;
}
