// SPDX-License-Identifier: MIT
// Rows that the disassembler can never return, because a row before them in
// the table takes every instruction they match, on every machine where they
// exist.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "noted_rows.hpp"
#include "owned.hpp"

// Warns of every noted row that is never decoded, located at its line, in the
// order of the lines. The table must hold exactly the noted rows; whether the
// writer has run on it already does not matter. Returns false when memory
// ran out.
bool warnOfShadowedRows();

// What the rule looks at in a row.
struct row_shape {
  uint64_t value;        // the opcode nibbles' values, left-aligned as in the key, 0 elsewhere
  uint32_t mask;         // bit i: nibble i is an opcode nibble, not "?"
  int32_t cpu_level;
  int32_t modes;
  uint64_t name[2];      // the mnemonic's bytes, zero after its end
};

inline bool sameName(const row_shape &a, const row_shape &b) {
  return a.name[0] == b.name[0] && a.name[1] == b.name[1];
}

// Some order of mnemonics, for sorting rows of one mnemonic together.
inline int compareNames(const uint64_t (&a)[2], const uint64_t (&b)[2]) {
  if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
  return a[1] != b[1] ? (a[1] < b[1] ? -1 : 1) : 0;
}

// Whether `earlier`, standing before `later` in the table, takes every
// instruction that `later` matches: each of its opcode nibbles is one of
// later's with the same value, it exists wherever later does, and it is not a
// second name for the same opcode nibbles.
bool takesAll(const row_shape &earlier, const row_shape &later);

// Lowers `first` to `candidate`, a row position or -1 for none.
inline void keepFirst(int32_t &first, int32_t candidate) {
  if (candidate >= 0 && (first < 0 || candidate < first)) first = candidate;
}

// For the rows of one cluster, in table order, all of one opcode value and
// cpu level where one takes another: sets first[i] to the first row before
// row i that takes it, or -1. Returns false when memory ran out.
bool findTakersInCrowd(const row_shape *rows, int32_t count, int32_t *first);

// For the whole table, in order: lowers first[i] of each row whose key
// wrapped past 2^64 to the first row before it that takes it, wherever that
// stands. Returns false when memory ran out.
bool findTakersOfWrappedRows(const row_shape *rows, int32_t count, int32_t *first);
