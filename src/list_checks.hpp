// SPDX-License-Identifier: MIT
// The checks of a build's list, line by line: why a line is skipped, what is
// probably meant by an unknown name, and the typos that tablemason accepts in
// silence, each as a located message.
#pragma once

#include <cstddef>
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
// The typos of a line that scanned: cut fields, opcodes that are no nibbles,
// texts that the table's C cannot hold, text after the modes.
void warnOfTypos(const line_piece &piece, const scanned_line &fields, int32_t nibble_count);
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
};
// `row` is never decoded: `first` comes before it and takes each of its
// instructions.
void reportNeverDecoded(const named_row &row, const named_row &first);
// The list holds no instruction.
void warnOfEmptyList();

// The known name nearest to `name`, at most two edits away (a swap of two
// letters is one), when exactly one is nearest; else an empty view.
std::string_view nearestName(std::string_view name, const std::string_view *known, size_t count);
