/* SPDX-License-Identifier: MIT */
/* The disassembler core: instruction length, first-match lookup, operands. */
#include "s390dis.h"

#include <stdio.h>

enum operand_kind { END, GPR, UNSIGNED, SIGNED, RELATIVE, DISPLACEMENT, INDEX, BASE };

/* A field of `bits` bits that starts `start` bits into the instruction. */
struct operand {
  unsigned char kind, start, bits;
};

#define R(start) {GPR, start, 4}
#define U4(start) {UNSIGNED, start, 4}
#define I16(start) {SIGNED, start, 16}
#define P16(start) {RELATIVE, start, 16}
/* A storage operand D(X,B) or D(B) whose first field starts at `start`. */
#define DXB(start) {DISPLACEMENT, start + 8, 12}, {INDEX, start, 4}, {BASE, start + 4, 4}
#define DB(start) {DISPLACEMENT, start + 4, 12}, {BASE, start, 4}

/* Operands in the order in which they are written; each list ends at the
   first END, and no format has more than four. */
static const struct operand layouts[S390_FORMAT_COUNT][5] = {
    [INSTR_E] = {{END, 0, 0}},
    [INSTR_RR_RR] = {R(8), R(12)},
    [INSTR_RR_UR] = {U4(8), R(12)},
    [INSTR_RR_0R] = {R(12)},
    [INSTR_RX_RRRD] = {R(8), DXB(12)},
    [INSTR_RX_URRD] = {U4(8), DXB(12)},
    [INSTR_RX_0RRD] = {DXB(12)},
    [INSTR_RI_RI] = {R(8), I16(16)},
    [INSTR_RI_UP] = {U4(8), P16(16)},
    [INSTR_RI_0P] = {P16(16)},
    [INSTR_S_RD] = {DB(16)},
    [INSTR_RRE_R0] = {R(24)},
    [INSTR_RRE_RR] = {R(24), R(28)},
    [INSTR_RRF_RURR] = {R(24), R(28), R(16), U4(20)},
    [INSTR_RRF_R0RR] = {R(24), R(28), R(16)},
};

size_t s390_insn_length(unsigned char first) {
  /* Set by the first two bits: 00 for 2 bytes, 01 and 10 for 4, 11 for 6. */
  static const size_t lengths[4] = {2, 4, 4, 6};
  return lengths[first >> 6];
}

uint64_t s390_insn_bits(const unsigned char *insn) {
  size_t length = s390_insn_length(insn[0]);
  uint64_t bits = 0;
  size_t i;
  for (i = 0; i < length; ++i) bits |= (uint64_t)insn[i] << (56 - 8 * i);
  return bits;
}

/* The table puts an opcode that extends a shorter one with a nibble other
   than 0 before it, so the first match is the most specific one; one that
   extends it with zeros only is ordered by model, modes and list order. */
const struct s390_opcode *s390_find_opcode(uint64_t insn) {
  int i;
  for (i = 0; i < s390_num_opcodes; ++i)
    if ((insn & s390_opcodes[i].mask) == s390_opcodes[i].opcode) return &s390_opcodes[i];
  return NULL;
}

static unsigned long fieldValue(uint64_t insn, const struct operand *field) {
  return (unsigned long)(insn >> (64 - field->start - field->bits)) &
         ((1UL << field->bits) - 1);
}

static long signedValue(unsigned long value, unsigned bits) {
  unsigned long sign = 1UL << (bits - 1);
  return (long)(value ^ sign) - (long)sign;
}

void s390_format_operands(const struct s390_opcode *op, uint64_t insn, char *out,
                          size_t size) {
  const struct operand *field;
  const char *separator = "";
  size_t used = 0;
  out[0] = '\0';
  for (field = layouts[op->format]; field->kind != END; ++field) {
    unsigned long value = fieldValue(insn, field);
    int n = 0;
    switch (field->kind) {
      case GPR:
        n = snprintf(out + used, size - used, "%s%%r%lu", separator, value);
        break;
      case UNSIGNED:
        n = snprintf(out + used, size - used, "%s%lu", separator, value);
        break;
      case SIGNED:
        n = snprintf(out + used, size - used, "%s%ld", separator, signedValue(value, field->bits));
        break;
      case RELATIVE: /* in halfwords from the instruction */
        n = snprintf(out + used, size - used, "%s.%+ld", separator,
                     2 * signedValue(value, field->bits));
        break;
      case DISPLACEMENT:
        n = snprintf(out + used, size - used, "%s%lu(", separator, value);
        break;
      case INDEX: /* register 0 means no index */
        if (value != 0) n = snprintf(out + used, size - used, "%%r%lu,", value);
        break;
      case BASE:
        n = snprintf(out + used, size - used, "%%r%lu)", value);
        break;
    }
    if (n < 0 || (size_t)n >= size - used) return;
    used += (size_t)n;
    separator = field->kind == DISPLACEMENT || field->kind == INDEX ? "" : ",";
  }
}
