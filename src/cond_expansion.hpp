// SPDX-License-Identifier: MIT
// Conditional-branch expansion: one pattern line becomes twenty rows, one per
// condition mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "opcode_table.hpp"

struct cond_extension {
  char nibble;        // the mask as a lower-case hex digit
  char extension[4];  // mnemonic extension, 1 to 3 characters
};

extern const cond_extension s390_cond_extensions[20];

// A pattern mnemonic split at its "*": prefix "*" bit_position suffix.
struct cond_pattern {
  std::string_view prefix;
  std::string_view suffix;
  uint64_t bit_position;  // saturates far above any usable position
};

// False when the mnemonic is not a well-formed pattern.
bool parseConditionalPattern(std::string_view mnemonic, cond_pattern &pattern);

struct line_findings;
struct line_piece;

// How a row goes into the table: `insert` puts it there, and may note it
// with the line of the list that it comes from.
struct row_inserter {
  bool (*insert)(const row_inserter &self, std::string_view opcode, std::string_view mnemonic,
                 std::string_view format, int32_t cpu_level, int32_t modes);
  // The piece of the list line that the rows come from, and the line's
  // opcode as written there, for the messages about them: set once, they
  // point to what the reader changes with each line.
  const line_piece *piece;
  const std::string_view *line_opcode;
  // What the line's rows gave for the layout check, when it is made.
  line_findings *layouts;
};

// Into the table, and nothing more.
extern const row_inserter table_inserter;

// What came of a pattern line: its rows, or why it adds none.
enum class pattern_outcome : uint8_t {
  expanded,
  out_of_memory,
  malformed,
  mask_outside_opcode,
  mask_not_at_nibble,
  mnemonic_too_long
};

// The messages of a pattern line that adds no rows, by outcome: tablemason's,
// a printf format of the mnemonic, and what a build's says after the quoted
// mnemonic. The outcomes that add rows or run out of memory have none.
struct skipped_pattern_text {
  const char *plain;
  std::string_view located;
};
inline constexpr skipped_pattern_text skipped_pattern_texts[] = {
    {nullptr, {}},
    {nullptr, {}},
    {"Malformed mnemonic: %.*s\n", "' is malformed"},
    {"Conditional mask outside opcode in: %.*s\n", "' puts the condition mask outside the opcode"},
    {"Conditional mask not at nibble boundary in: %.*s\n",
     "' puts the condition mask off a nibble boundary"},
    {"Expanded mnemonic too long: %.*s\n", "' expands to mnemonics longer than 15 characters"}};
static_assert(sizeof skipped_pattern_texts / sizeof skipped_pattern_texts[0] ==
                  static_cast<size_t>(pattern_outcome::mnemonic_too_long) + 1,
              "a text for each outcome");

// Inserts the twenty rows of the pattern with `insert`, writing each mask
// nibble into `opcode` in place, or says why the line adds nothing.
pattern_outcome expandConditionalJump(text_field &opcode, std::string_view mnemonic,
                                      std::string_view format, int32_t cpu_level, int32_t modes,
                                      const row_inserter &insert = table_inserter);
