// SPDX-License-Identifier: MIT
// The checks of a build's list, line by line: why a line is skipped, what is
// probably meant by an unknown name, and the typos that tablemason accepts in
// silence, each as a located message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cond_expansion.hpp"
#include "diagnostics.hpp"
#include "opcode_table.hpp"
#include "tablemason.hpp"

// Each check is of a piece of a line (diagnostics.hpp): its text up to a NUL
// byte or its end, its line end left out.

// A full piece whose line goes on after it.
void warnOfLongLine(const line_piece &piece);
// A NUL byte at `at` ended the piece's text.
void warnOfNulByte(const line_piece &piece);
// The line did not scan, for `fault`; `fields` holds what was found first.
void skipUnscannedLine(const line_piece &piece, const scanned_line &fields, scan_fault fault);
// The classes of a byte that the typo checks look for, one lookup a byte: what
// a C string literal cannot hold as it is (a quote, a backslash, a control
// character), the "?" that may start a trigraph, and what a C identifier
// cannot hold after its first character.
enum : uint8_t { string_breaker = 1, question_mark = 2, no_name_byte = 4 };
inline constexpr std::array<uint8_t, 256> typo_classes = [] {
  std::array<uint8_t, 256> classes{};
  for (uint8_t &c : classes) c = no_name_byte;
  for (int c = 0; c < 32; ++c) classes[c] |= string_breaker;
  classes[127] |= string_breaker;
  classes['"'] |= string_breaker;
  classes['\\'] |= string_breaker;
  classes['?'] |= question_mark;
  for (int c = 0; c < 26; ++c) classes['a' + c] = classes['A' + c] = 0;
  for (int c = 0; c < 10; ++c) classes['0' + c] = 0;
  classes['_'] = 0;
  return classes;
}();

// The typos of a line that scanned: cut fields, opcodes that are no nibbles,
// texts that the table's C cannot hold, text after the modes; `notes` are
// what its scan gathered.
void reportTypos(const line_piece &piece, const scanned_line &fields, int32_t nibble_count,
                 const scan_notes &notes);

// Whether a line that scanned, whose processor model is known, may hold a
// typo that reportTypos would find. Nearly every line holds none, which is
// told without a branch from the lengths of its fields, the nibbles that the
// key read of its opcode, what its scan gathered in `notes`, and whether
// `trailing` text follows its modes.
inline bool mayHoldTypos(const scanned_line &fields, int32_t nibble_count,
                         const scan_notes &notes, bool trailing) {
  // Only a field of 15 characters can have been cut; the scan saw whether
  // the mnemonic and the format were, and no known processor model is that
  // long.
  size_t opcode = fields.opcode.size();
  return ((static_cast<size_t>(nibble_count) < opcode) | (opcode == 15) |
          (fields.mode_list.size() == 15) | ((notes.flags & (odd_mnemonic | odd_format)) != 0) | trailing) != 0;
}
// An unknown processor model or mode: an error, with the nearest known name.
void failOfUnknownCpu(const line_piece &piece, const scanned_line &fields);
void failOfUnknownModes(const line_piece &piece, const scanned_line &fields);
// A pattern line that adds no rows, for `outcome`.
void skipPattern(const line_piece &piece, const scanned_line &fields, pattern_outcome outcome);
// A row as a message names it: its opcode as the list wrote it, its mnemonic
// and its line.
struct named_row {
  std::string_view opcode;
  std::string_view mnemonic;
  long line;
  size_t column_offset;  // of the piece of the line that gave the row
};
// `row` is never decoded: `first` comes before it and takes each of its
// instructions.
void reportNeverDecoded(const named_row &row, const named_row &first);
// The list holds no instruction.
void warnOfEmptyList();

// The known name nearest to `name`, at most two edits away (a swap of two
// letters is one), when exactly one is nearest; else an empty view.
std::string_view nearestName(std::string_view name, const std::string_view *known, size_t count);
