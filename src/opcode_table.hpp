// SPDX-License-Identifier: MIT
// The opcode table: every row of the generated file, kept in output order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "owned.hpp"

// Holds up to 15 characters and a terminator.
using text_field = std::array<char, 16>;

struct op_entry {
  text_field opcode;     // hex digits and "?" as written; anything after the nibbles is kept
  text_field mnemonic;   // instruction name
  text_field format;     // operand format name
  int32_t modes;         // 1 esa, 2 zarch
  int32_t cpu_level;     // 0 (g5) to 5 (z9-ec)
  uint64_t sort_key;     // left-aligned nibbles plus keyAddend(cpu_level, modes)
  int32_t nibble_count;  // leading characters of opcode read as nibbles, 0 to 16
};

// Entries 0 to no_ops - 1 stand in non-increasing sort_key order, equal keys
// in arrival order. The allocation holding max_ops entries keeps free room on
// both sides, so op_array points somewhere inside it.
extern op_entry *op_array;
extern int32_t no_ops;
extern int32_t max_ops;

// Drops any earlier table and makes an empty one with room for 256 entries.
// Returns false when that memory cannot be had.
bool createTable();
void releaseTable();

// Releases the table on every way out of a run.
using table_lifetime = released_on_exit<releaseTable>;

// The bytes of room for twice `count` entries of `entry_size` bytes, or 0 when
// the count would pass INT32_MAX or the size `limit`, which is SIZE_MAX for
// the table: on a 32-bit host the size overflows long before the count.
size_t doubledTableBytes(int32_t count, size_t entry_size, size_t limit);

// Returns false only when the table was full and could not grow.
bool insertOpcode(std::string_view opcode, std::string_view mnemonic, std::string_view format,
                  int32_t cpu_level, int32_t modes);
// The same, giving the row's key as well.
bool insertOpcode(std::string_view opcode, std::string_view mnemonic, std::string_view format,
                  int32_t cpu_level, int32_t modes, uint64_t &key);
// The same, giving the row as it went in, with its key and nibble count, or
// null. The row stays where it is only until the next insertion.
const op_entry *placeOpcode(std::string_view opcode, std::string_view mnemonic,
                            std::string_view format, int32_t cpu_level, int32_t modes);
// The same, for texts that each have 16 bytes from their start that may be
// read and are all set, as those of a line that the reader holds, and an
// opcode of at most 15 characters whose next byte, when it has fewer, is no
// nibble (a token's end or a terminator): each field is copied whole, and
// holds after its terminator what followed the text.
const op_entry *placeReadOpcode(std::string_view opcode, std::string_view mnemonic,
                                std::string_view format, int32_t cpu_level, int32_t modes);

// The value of each byte as a nibble of the key, or -1 where it is none: "?"
// reads as 0.
inline constexpr std::array<int8_t, 256> nibble_values = [] {
  std::array<int8_t, 256> values{};
  for (int8_t &value : values) value = -1;
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<int8_t>(c);
  for (int c = 0; c < 6; ++c) values['a' + c] = values['A' + c] = static_cast<int8_t>(10 + c);
  values['?'] = 0;
  return values;
}();

// What a row's cpu level and modes add to its key, below the opcode nibbles.
constexpr uint64_t keyAddend(int32_t cpu_level, int32_t modes) {
  return static_cast<uint64_t>(cpu_level) * 256 + static_cast<uint64_t>(modes);
}

// The key of a row, and through nibble_count how many leading characters of
// the opcode were read as nibbles.
uint64_t makeSortKey(std::string_view opcode, int32_t cpu_level, int32_t modes,
                     int32_t &nibble_count);

// Copies at most 15 characters and clears the rest of the field.
void copyText(text_field &field, std::string_view text);
