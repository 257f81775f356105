// SPDX-License-Identifier: MIT
// Rows that the disassembler can never return, because a row before them in
// the table takes every instruction they match, on every machine where they
// exist.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "byte_words.hpp"
#include "noted_rows.hpp"
#include "opcode_table.hpp"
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

// The bytes of a field before its terminator, zero after it, as two words:
// a word at a time, as each row of a cluster needs them.
inline void loadName(const text_field &field, uint64_t (&name)[2]) {
  // A borrow runs from a zero byte up into the bytes above it, so that only
  // the first zero byte is sure to be flagged, and it is all that counts.
  auto firstZero = [](uint64_t word) { return (word - each_byte) & ~word & (0x80 * each_byte); };
  name[0] = loadWord(field.data());
  uint64_t zero = firstZero(name[0]);
  name[0] &= bitsBelowFirst(zero);
  name[1] = 0;
  if (zero == 0) {
    name[1] = loadWord(field.data() + 8);
    name[1] &= bitsBelowFirst(firstZero(name[1]));
  }
}

// The bits of a row's opcode nibbles: those it read, but its "?".
inline uint32_t maskOf(const op_entry &row, uint32_t unknown) {
  return ((uint32_t{1} << row.nibble_count) - 1) & ~unknown;
}

// The shape of the table's row at `at`, whose opcode has a "?" at each place
// in `unknown`.
inline row_shape shapeAt(int32_t at, uint32_t unknown) {
  const op_entry &row = op_array[at];
  row_shape shape{row.sort_key - keyAddend(row.cpu_level, row.modes), maskOf(row, unknown),
                  row.cpu_level, row.modes, {0, 0}};
  loadName(row.mnemonic, shape.name);
  return shape;
}

// What the noted rows tell of the "?" in a cluster's opcodes: noted_at gives
// the noted row at each table position, or is null when no row of the
// cluster has a "?".
inline uint32_t unknownAt(const int32_t *noted_at, int32_t at) {
  return noted_at == nullptr ? 0 : notedRow(noted_at[at]).unknown;
}

// A row that is never decoded, and the first row before it that takes its
// instructions, as positions in the table; its line is found last.
struct never_decoded {
  long line;
  int32_t row, first;
};

// An entry of a crowd's tables of masks (see findTakersInCrowd).
struct subset_entry {
  uint32_t stamp;  // the group that set it; others are stale
  int32_t first;   // the first row whose mask is under the entry's
};

// The never-decoded rows found so far; room for the whole table is taken at
// the first of them. The crowds that need tables of masks share one, taken
// at the first of them.
struct found_rows {
  owned<never_decoded> rows;
  size_t count = 0;
  owned<subset_entry> subsets;
  // Beside each entry of the tables by bytes: the first row whose mask is
  // under the entry's, strictly in its high byte, or -1.
  owned<int32_t> strict_firsts;
  uint32_t stamp = 0;  // of the last group that used them
};

// Adds a row to `found`; false when memory ran out.
inline bool addFound(found_rows &found, int32_t row, int32_t first) {
  if (found.rows.data == nullptr && !found.rows.take(static_cast<size_t>(no_ops))) return false;
  found.rows.data[found.count++] = {0, row, first};
  return true;
}

// For the cluster of table rows [start, start + size), where one may take
// another: adds each row that a row before it takes to `found`, with the
// first such row. Returns false when memory ran out.
bool findTakersInCrowd(int32_t start, int32_t size, const int32_t *noted_at, found_rows &found);

// For the whole table, in order: lowers first[i] of each row whose key
// wrapped past 2^64 to the first row before it that takes it, wherever that
// stands. Returns false when memory ran out.
bool findTakersOfWrappedRows(const row_shape *rows, int32_t count, int32_t *first);
