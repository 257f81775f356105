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

// Small, as one is noted for every row of a list: a line and an offset that
// do not fit here are kept apart, as a wide place.
struct noted_row {
  uint64_t key;
  uint32_t line;           // or wide_line: the row's place is a wide place
  uint16_t unknown;        // bit i: character i of the opcode is "?"
  uint16_t column_offset;  // of the piece of its line that gave the row
};
constexpr uint32_t wide_line = UINT32_MAX;

// The place of a noted row whose line or offset does not fit in it.
struct wide_place {
  size_t row;  // the noted row's index
  long line;
  size_t column_offset;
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

// A hash of a key, of 12 bits: one of the 4096 bits of a key_bits.
inline uint32_t keyBit(uint64_t key) {
  return static_cast<uint32_t>((key * 0x9e3779b97f4a7c15ULL) >> 52);
}

// A set of keys, as a bit for each keyBit: a key whose bit is clear is none
// of them.
struct key_bits {
  uint64_t words[64];
};

inline void addKey(key_bits &set, uint64_t key) {
  set.words[keyBit(key) >> 6] |= uint64_t{1} << (keyBit(key) & 63);
}

inline bool mayHold(const key_bits &set, uint64_t key) {
  return (set.words[keyBit(key) >> 6] >> (keyBit(key) & 63) & 1) != 0;
}

// The rows noted so far, in the order of the list.
struct noted_list {
  noted_row *rows, *end, *room_end;  // the rows, past the last, past the room for them
  // The keys of the rows with a "?": rows under any other key have none, so
  // their table rows alone tell what their opcodes match.
  key_bits unknown_keys;
  bool any_unknown;
  wide_place *wide;  // in the order of their rows
  size_t wide_count, wide_room;
};
extern noted_list noted_rows;

// Makes room for more noted rows; false when there is no memory.
bool growNotedRows();

// Notes the last noted row's place as a wide place; false when there is no
// memory.
bool noteWidePlace(long line, size_t column_offset);

// Notes a row just inserted into the table: its opcode as written, its key
// and the list line it comes from. Returns false when there is no memory.
bool noteRow(std::string_view opcode, uint64_t key, long line);
// The same, with the opcode's unknownPlaces already found, for a row from the
// piece of its line that starts `column_offset` bytes into it: once a row, so
// inline.
inline bool noteRow(uint64_t key, long line, size_t column_offset, uint32_t unknown) {
  if (noted_rows.end == noted_rows.room_end && !growNotedRows()) return false;
  const bool fits = line >= 0 && static_cast<unsigned long>(line) < wide_line &&
                    column_offset <= UINT16_MAX;
  *noted_rows.end++ = {key, fits ? static_cast<uint32_t>(line) : wide_line,
                       static_cast<uint16_t>(unknown), static_cast<uint16_t>(column_offset)};
  if (!fits && !noteWidePlace(line, column_offset)) return false;
  if (unknown != 0) {
    addKey(noted_rows.unknown_keys, key);
    noted_rows.any_unknown = true;
  }
  return true;
}

// Forgets the noted rows and frees their memory.
void forgetRows();

// Forgets the noted rows on every way out of a read.
using noted_rows_lifetime = released_on_exit<forgetRows>;

inline const noted_row &notedRow(int32_t index) { return noted_rows.rows[index]; }
inline size_t notedCount() { return static_cast<size_t>(noted_rows.end - noted_rows.rows); }

// The line of a noted row, and the offset in it of the piece that gave it.
struct noted_place {
  long line;
  size_t column_offset;
};
noted_place wideNotedPlace(int32_t index);
inline noted_place notedPlace(int32_t index) {
  const noted_row &row = notedRow(index);
  return row.line != wide_line ? noted_place{static_cast<long>(row.line), row.column_offset}
                               : wideNotedPlace(index);
}

// For each table position in the `bound_count` / 2 spans [bounds[2k],
// bounds[2k + 1]), in table order, sets noted_at to the index of the noted
// row that stands there. Ends the process when the table does not hold the
// noted rows, a fault of the caller that no list can cause. Returns false
// when memory ran out.
bool findNotedRows(int32_t *noted_at, const int32_t *bounds, int32_t bound_count);
