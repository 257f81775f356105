// SPDX-License-Identifier: MIT
// Which rows of a table the disassembler never returns, as the tests and the
// fuzzer check tablemason-build's warnings. Written apart from
// src/shadowed_rows.cpp, and plainly: every row against every row before it,
// nibble by nibble, with no reasoning about keys.
//
// The disassembler takes the first row whose opcode nibbles (not "?") equal
// the instruction's and that exists on its machine. A later row is never
// returned when an earlier one has each of its opcode nibbles among the later
// one's with the same values, has all of its modes, and a cpu level that is
// not later; but not when both have the same opcode nibbles and different
// mnemonics, for then the later one is a second name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sort_key.hpp"

namespace oracle {

// A row as the list makes it: the opcode with its "?", and the list line.
struct listed_row {
  std::string opcode, mnemonic;
  int cpu_level, modes;
  long line;
};

// How a list names each cpu level, and the mode list of each value of modes.
inline constexpr const char *cpu_names[] = {"g5", "g6", "z900", "z990", "z9-109", "z9-ec"};
inline constexpr const char *mode_lists[] = {"", "esa", "zarch", "esa,zarch"};

// The condition rows of a branch pattern, in the order the expansion makes
// them: the mask nibble and the mnemonic extension.
inline const std::pair<char, const char *> condition_rows[] = {
    {'1', "o"},  {'2', "h"},  {'2', "p"},  {'3', "nle"}, {'4', "l"},  {'4', "m"},   {'5', "nhe"},
    {'6', "lh"}, {'7', "ne"}, {'7', "nz"}, {'8', "e"},   {'8', "z"},  {'9', "nlh"}, {'a', "he"},
    {'b', "nl"}, {'b', "nm"}, {'c', "le"}, {'d', "nh"},  {'d', "np"}, {'e', "no"}};

// Appends the condition rows of a branch pattern: the mask nibble at `mask_at`
// of the opcode (at most one past its end) and the mnemonic extension between
// `prefix` and `suffix`.
inline void appendConditionRows(std::vector<listed_row> &rows, const std::string &opcode,
                                size_t mask_at, const std::string &prefix,
                                const std::string &suffix, int cpu_level, int modes, long line) {
  for (const auto &[nibble, extension] : condition_rows) {
    std::string expanded = opcode;
    if (mask_at == expanded.size()) expanded += ' ';
    expanded[mask_at] = nibble;
    rows.push_back({expanded, prefix + extension + suffix, cpu_level, modes, line});
  }
}

// Whether each opcode nibble of `earlier` is one of `later`'s, same value.
inline bool nibblesAmong(const listed_row &earlier, const listed_row &later) {
  int count = nibbleCount(earlier.opcode), later_count = nibbleCount(later.opcode);
  for (int i = 0; i < count; ++i) {
    if (earlier.opcode[i] == '?') continue;
    if (i >= later_count || later.opcode[i] == '?' ||
        nibble(later.opcode[i]) != nibble(earlier.opcode[i]))
      return false;
  }
  return true;
}

inline bool takesAllOf(const listed_row &earlier, const listed_row &later) {
  if (!nibblesAmong(earlier, later) || (earlier.modes & later.modes) != later.modes ||
      earlier.cpu_level > later.cpu_level)
    return false;
  return !nibblesAmong(later, earlier) || earlier.mnemonic == later.mnemonic;
}

// The rows in table order: stably sorted by descending key.
inline std::vector<size_t> tableOrder(const std::vector<listed_row> &rows) {
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto key = [&rows](size_t i) {
    return sortKey(rows[i].opcode, static_cast<uint64_t>(rows[i].cpu_level),
                   static_cast<uint64_t>(rows[i].modes));
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) > key(b); });
  return order;
}

// How the table's row of `row` begins: its mnemonic and its opcode, "?" as 0.
inline std::string tableRowStart(const listed_row &row) {
  std::string opcode = row.opcode;
  std::replace(opcode.begin(), opcode.end(), '?', '0');
  return "  { \"" + row.mnemonic + "\", OP" + std::to_string(4 * nibbleCount(opcode)) + "(0x" +
         opcode + "LL)";
}

struct never_decoded {
  size_t row;    // index into the rows
  size_t first;  // the first row before it in the table that takes its instructions
};

// Each row that is never decoded, in the order of the lines and then of the
// table.
inline std::vector<never_decoded> neverDecoded(const std::vector<listed_row> &rows) {
  std::vector<size_t> order = tableOrder(rows);
  std::vector<never_decoded> found;
  for (size_t at = 0; at < order.size(); ++at)
    for (size_t before = 0; before < at; ++before)
      if (takesAllOf(rows[order[before]], rows[order[at]])) {
        found.push_back({order[at], order[before]});
        break;
      }
  std::stable_sort(found.begin(), found.end(), [&rows](const never_decoded &a, const never_decoded &b) {
    return rows[a.row].line < rows[b.row].line;
  });
  return found;
}

// The warning's text about one such row.
inline std::string neverDecodedText(const std::vector<listed_row> &rows, const never_decoded &n) {
  const listed_row &row = rows[n.row], &first = rows[n.first];
  return row.opcode + " " + row.mnemonic + " is never decoded: " + first.opcode + " " +
         first.mnemonic + " comes first [-Wnever-decoded]";
}

// The text of the note at the line of the row that comes first.
inline std::string neverDecodedNote(const std::vector<listed_row> &rows, const never_decoded &n) {
  const listed_row &first = rows[n.first];
  return first.opcode + " " + first.mnemonic +
         " comes first in the table and matches each of its instructions";
}

}  // namespace oracle
