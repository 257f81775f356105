// SPDX-License-Identifier: MIT
// What the list gave each row that the table does not keep: its line, and
// where its opcode had a "?", which the writer turns into "0".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "byte_words.hpp"
#include "opcode_table.hpp"
#include "owned.hpp"

struct noted_row {
  uint64_t key;
  long line;
  uint32_t unknown;  // bit i: character i of the opcode is "?"
};

// Bit i: character i of the opcode, of the 15 that the table keeps, is "?".
uint32_t unknownPlaces(std::string_view opcode);
// The same, of the table's copy of an opcode of `length` characters (at
// most 15): eight of them at a time, with no loop over them.
inline uint32_t unknownPlaces(const text_field &opcode, size_t length) {
  // What follows the text in its field is no part of it.
  uint64_t low = bytesThatAre(loadWord(opcode.data()), '?') & firstBytes(length);
  uint64_t high = length <= 8 ? 0 : bytesThatAre(loadWord(opcode.data() + 8), '?') & firstBytes(length - 8);
  return flagsOfBytes(low) | flagsOfBytes(high) << 8;
}

// The rows noted so far, in the order of the list.
struct noted_list {
  noted_row *rows;
  size_t count, room;
};
extern noted_list noted_rows;

// Makes room for more noted rows; false when there is no memory.
bool growNotedRows();

// Notes a row just inserted into the table: its opcode as written, its key
// and the list line it comes from. Returns false when there is no memory.
bool noteRow(std::string_view opcode, uint64_t key, long line);
// The same, with the opcode's unknownPlaces already found: once a row, so
// inline.
inline bool noteRow(uint64_t key, long line, uint32_t unknown) {
  if (noted_rows.count == noted_rows.room && !growNotedRows()) return false;
  noted_rows.rows[noted_rows.count++] = {key, line, unknown};
  return true;
}

// Forgets the noted rows and frees their memory.
void forgetRows();

// Forgets the noted rows on every way out of a read.
using noted_rows_lifetime = released_on_exit<forgetRows>;

inline const noted_row &notedRow(int32_t index) { return noted_rows.rows[index]; }
inline size_t notedCount() { return noted_rows.count; }

// For each table position in the `bound_count` / 2 spans [bounds[2k],
// bounds[2k + 1]), in table order, sets noted_at to the index of the noted
// row that stands there. Ends the process when the table does not hold the
// noted rows, a fault of the caller that no list can cause. Returns false
// when memory ran out.
bool findNotedRows(int32_t *noted_at, const int32_t *bounds, int32_t bound_count);
