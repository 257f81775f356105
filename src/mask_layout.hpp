// SPDX-License-Identifier: MIT
// Rows that the disassembler's masks cannot match. Every row of the table
// names MASK_ and its format, so a disassembler has one mask per format, and
// that mask is right only when every row of the format has its opcode nibbles
// in the same places, in an instruction of the same length.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "diagnostics.hpp"
#include "byte_words.hpp"
#include "opcode_table.hpp"
#include "owned.hpp"

// What the mask of a row must cover: the length of its instruction, which the
// first byte of the opcode gives, and the places of its opcode nibbles.
struct row_layout {
  int32_t length;   // in bytes, 2, 4 or 6; 0 when the first byte is not all nibbles
  uint32_t places;  // bit i: nibble i is read by the sort key and is not "?"
  int32_t nibbles;  // nibbles read by the sort key, "?" included
};

// A text of at most 15 bytes, zero-padded, so that it compares and hashes as
// two words.
struct short_text {
  char bytes[16];
};

// The row that set a format's layout. The formats of a list may number as
// many as its rows, so this is kept small.
struct layout_setter {
  short_text opcode, mnemonic;
  long line;
  uint32_t places;
  uint8_t length;
  uint8_t opcode_length;
  uint32_t opcode_at;      // in its piece
  uint32_t column_offset;  // of that piece within its line
};

// What a line's rows gave, until its warnings are given: the reader of the
// list holds it for the line.
enum : uint8_t { found_long_opcode = 1, found_conflict = 2 };
struct line_findings {
  // Which of the two below the line's rows gave, tested at once; what it
  // does not name is not read, so a line's findings are cleared by it alone.
  uint8_t found;
  // The first row whose opcode is longer than its instruction.
  short_text long_opcode;
  row_layout long_layout;
  // The first row whose layout is not its format's, and the row that set it.
  row_layout conflicting;
  short_text format;
  layout_setter setter;
};

// The layout of a row with this opcode text, as the table holds it.
row_layout layoutOf(std::string_view opcode);

// The length of an instruction whose first byte's high nibble is `first`, by
// its two high bits; 0 where `first` is no hexadecimal digit.
inline constexpr std::array<uint8_t, 256> instruction_lengths = [] {
  std::array<uint8_t, 256> lengths{};
  constexpr uint8_t by_high_bits[4] = {2, 4, 4, 6};
  for (size_t c = 0; c < lengths.size(); ++c)
    if (nibble_values[c] >= 0 && c != '?')
      lengths[c] = by_high_bits[nibble_values[c] >> 2];
  return lengths;
}();
inline int32_t instructionLength(char first) {
  return instruction_lengths[static_cast<unsigned char>(first)];
}

// The same, for an opcode of at most 15 characters whose key read `nibbles`
// of them and whose "?" stand where `unknown` has its bits (unknownPlaces).
inline row_layout layoutOfRow(const char *opcode, int32_t nibbles, uint32_t unknown) {
  row_layout layout{0, ((1U << nibbles) - 1) & ~unknown, nibbles};
  if ((layout.places & 3U) == 3U) layout.length = instructionLength(opcode[0]);
  return layout;
}

// A layout's length and places as one word, compared at once.
inline uint32_t layoutWord(int32_t length, uint32_t places) {
  return places | static_cast<uint32_t>(length) << 16;
}

// The bits of each word of a field that its first `length` bytes fill, for
// each length from 0 to 15: a lookup, where a shift would need a branch.
inline constexpr std::array<uint64_t, 16> low_word_bits = [] {
  std::array<uint64_t, 16> bits{};
  for (size_t length = 0; length < bits.size(); ++length) bits[length] = firstBytes(length);
  return bits;
}();
inline constexpr std::array<uint64_t, 16> high_word_bits = [] {
  std::array<uint64_t, 16> bits{};
  for (size_t length = 9; length < bits.size(); ++length) bits[length] = firstBytes(length - 8);
  return bits;
}();

// The first `length` bytes (1 to 15) of a field of the table, zero after
// them, as two words.
inline void fieldWords(const text_field &field, size_t length, uint64_t (&words)[2]) {
  words[0] = loadWord(field.data()) & low_word_bits[length];
  words[1] = loadWord(field.data() + 8) & high_word_bits[length];
}

// What decides a row's layout, as one word: its nibble count, its "?"
// places and its instruction's length.
inline uint32_t layoutInputs(const op_entry &row, uint32_t unknown) {
  return static_cast<uint32_t>(row.nibble_count) |
         uint32_t{instruction_lengths[static_cast<unsigned char>(row.opcode[0])]} << 5 | unknown << 8;
}
// No row's layoutInputs: its nibble count would be 31.
inline constexpr uint32_t no_inputs = ~uint32_t{0};

// The format of the row noted last, the layout of the row that set it, and
// what decided the layout of the last row that matched it, so that a row
// like it is passed by without working its layout out.
struct noted_format {
  uint64_t name[2];  // fieldWords of the name; zero, as no format is, before the first row
  uint32_t layout;   // layoutWord
  uint32_t matched;  // layoutInputs, or no_inputs
};
extern noted_format last_format;

// Notes the row `row` of the line being read, just inserted, into the line's
// `findings`: its layout, which its opcode and the places of its "?" in
// `unknown` give, its opcode as the table holds it (a branch pattern's
// condition nibble written in), its mnemonic and its format, whose name has
// `format_length` characters, with the piece of the line that it comes from
// and the line's opcode as written there. The first row of each format sets
// the format's layout. Returns false when there is no memory for a new
// format.
bool lookUpRowLayout(line_findings &findings, const op_entry &row, uint32_t unknown,
                     size_t format_length, const line_piece &piece,
                     const std::string_view &line_opcode);

// Makes the format `name` (fieldWords) last_format, with the layout of the
// row that set it; false when no row has set it yet. With the warning of
// layouts off, the formats are not looked up, and `own_layout`, the row's,
// stands for it.
bool switchFormat(uint64_t name_low, uint64_t name_high, uint32_t own_layout);

// The same as lookUpRowLayout. A row of the format of the row before and
// like the last row that matched its layout, as most rows are, costs two
// compares; one whose layout matches it, no call; and one of another format
// known already, the lookup of that format alone.
inline bool noteRowLayout(line_findings &findings, const op_entry &row, uint32_t unknown,
                          size_t format_length, const line_piece &piece,
                          const std::string_view &line_opcode) {
  uint64_t name[2];
  fieldWords(row.format, format_length, name);
  const uint32_t inputs = layoutInputs(row, unknown);
  const bool same_format = name[0] == last_format.name[0] && name[1] == last_format.name[1];
  if (same_format && inputs == last_format.matched) return true;
  const uint32_t places = ((1U << row.nibble_count) - 1) & ~unknown;
  // A row whose first byte is not all nibbles has no length, and so no
  // layout to set or to compare.
  if ((places & 3U) != 3U) return true;
  const int32_t length = instructionLength(row.opcode[0]);
  const uint32_t layout = layoutWord(length, places);
  if (same_format || switchFormat(name[0], name[1], layout)) {
    if (row.nibble_count <= 2 * length && layout == last_format.layout) {
      last_format.matched = inputs;
      return true;
    }
  }
  return lookUpRowLayout(findings, row, unknown, format_length, piece, line_opcode);
}

// Warns at `piece` of the line whose rows were noted into `findings`, which
// found something (its `found` is not 0), and clears them for the next line:
// once if a row's opcode has more nibbles than its instruction, and once if a
// row's layout is not its format's, with a note at the row that set it.
// `opcode` and `mnemonic` are the line's fields as written, the opcode a view
// into the piece's text. The reader tests `found` itself, so that a line with
// nothing to say costs that test alone.
void reportLineLayouts(const line_piece &piece, line_findings &findings, std::string_view opcode,
                       std::string_view mnemonic);

// Forgets every format's layout and frees their memory.
void forgetLayouts();

// Forgets the layouts on every way out of a read.
using layouts_lifetime = released_on_exit<forgetLayouts>;
