/* SPDX-License-Identifier: MIT */
/* s390dis: prints the mnemonic and operands of s390 instructions.

     s390dis HEX...
     s390dis -f FILE

   Each word is a run of whole instructions written in hexadecimal, such as
   1a12 or a7840010. In a file, words are separated by blanks and "#" starts a
   comment that runs to the end of the line. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "s390dis.h"

struct decoder {
  char digits[13]; /* the instruction read so far, up to 6 bytes */
  size_t count;
  int skip_word;   /* after an error, until the end of the word */
  int in_comment;
  int status;      /* EXIT_FAILURE once an error was reported */
};

static unsigned char hexByte(const char *digits) {
  char pair[3] = {digits[0], digits[1], '\0'};
  return (unsigned char)strtoul(pair, NULL, 16);
}

static void decodeInstruction(const char *digits, size_t count) {
  unsigned char bytes[6];
  char operands[64];
  const struct s390_opcode *op;
  uint64_t bits;
  size_t i;
  for (i = 0; i < count / 2; ++i) bytes[i] = hexByte(digits + 2 * i);
  bits = s390_insn_bits(bytes);
  op = s390_find_opcode(bits);
  if (op == NULL) {
    printf("%-12s unknown\n", digits);
    return;
  }
  s390_format_operands(op, bits, operands, sizeof operands);
  printf("%-12s %s%s%s\n", digits, op->name, operands[0] != '\0' ? " " : "", operands);
}

static void fail(struct decoder *d, const char *message, const char *text) {
  fprintf(stderr, "s390dis: %s: %s\n", message, text);
  d->status = EXIT_FAILURE;
  d->skip_word = 1;
}

static void endWord(struct decoder *d) {
  if (d->count > 0 && !d->skip_word) {
    d->digits[d->count] = '\0';
    fail(d, "incomplete instruction", d->digits);
  }
  d->count = 0;
  d->skip_word = 0;
}

static void feed(struct decoder *d, int c) {
  if (d->in_comment) {
    d->in_comment = c != '\n';
  } else if (c == '#') {
    endWord(d);
    d->in_comment = 1;
  } else if (isspace(c)) {
    endWord(d);
  } else if (d->skip_word) {
    /* the rest of a word already reported */
  } else if (!isxdigit(c)) {
    char text[2] = {(char)c, '\0'};
    fail(d, "not a hexadecimal digit", text);
  } else {
    d->digits[d->count++] = (char)c;
    if (d->count >= 2 && d->count == 2 * s390_insn_length(hexByte(d->digits))) {
      d->digits[d->count] = '\0';
      decodeInstruction(d->digits, d->count);
      d->count = 0;
    }
  }
}

int main(int argc, char **argv) {
  struct decoder d = {{0}, 0, 0, 0, EXIT_SUCCESS};
  int i;
  if (argc == 3 && strcmp(argv[1], "-f") == 0) {
    FILE *in = fopen(argv[2], "r");
    int c;
    if (in == NULL) {
      perror(argv[2]);
      return EXIT_FAILURE;
    }
    while ((c = getc(in)) != EOF) feed(&d, c);
    if (ferror(in)) {
      perror(argv[2]);
      d.status = EXIT_FAILURE;
    }
    fclose(in);
  } else if (argc > 1 && argv[1][0] != '-') {
    for (i = 1; i < argc; ++i) {
      const char *c;
      for (c = argv[i]; *c != '\0'; ++c) feed(&d, (unsigned char)*c);
      feed(&d, ' ');
    }
  } else {
    fputs("usage: s390dis HEX...\n       s390dis -f FILE\n", stderr);
    return EXIT_FAILURE;
  }
  endWord(&d);
  return d.status;
}
