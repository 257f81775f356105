// SPDX-License-Identifier: MIT
// The checks of a build's list, line by line: why a line is skipped, what is
// probably meant by an unknown name, and the typos that tablemason accepts in
// silence, each as a located message.
#pragma once

#include <cstddef>
#include <string_view>

#include "cond_expansion.hpp"
#include "opcode_table.hpp"
#include "tablemason.hpp"

// The piece being checked: its text up to a NUL byte or its end, its line
// end left out.
struct checked_piece {
  const char *start;
  std::string_view text;
};

// A full piece whose line goes on after it.
void warnOfLongLine(const checked_piece &piece);
// A NUL byte at `at` ended the piece's text.
void warnOfNulByte(const checked_piece &piece);
// The line did not scan, for `fault`; `fields` holds what was found first.
void skipUnscannedLine(const checked_piece &piece, const scanned_line &fields, scan_fault fault);
// The typos of a line that scanned: cut fields, opcodes that are no nibbles,
// texts that the table's C cannot hold, text after the modes.
void warnOfTypos(const checked_piece &piece, const scanned_line &fields, int32_t nibble_count);
// An unknown processor model or mode: an error, with the nearest known name.
void failOfUnknownCpu(const checked_piece &piece, const scanned_line &fields);
void failOfUnknownModes(const checked_piece &piece, const scanned_line &fields);
// A pattern line that adds no rows, for `outcome`.
void skipPattern(const checked_piece &piece, const scanned_line &fields, pattern_outcome outcome);
// The row of `row_line` is never decoded: `first`, of `first_line`, comes
// before it and takes each of its instructions.
void reportNeverDecoded(const op_entry &row, long row_line, const op_entry &first, long first_line);
// The list holds no instruction.
void warnOfEmptyList();

// The known name nearest to `name`, at most two edits away (a swap of two
// letters is one), when exactly one is nearest; else an empty view.
std::string_view nearestName(std::string_view name, const std::string_view *known, size_t count);
