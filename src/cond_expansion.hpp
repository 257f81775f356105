// SPDX-License-Identifier: MIT
// Conditional-branch expansion: one pattern line becomes twenty rows, one per
// condition mask.
#pragma once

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

// How a row goes into the table: insertOpcode, or a caller's function that
// does that and more. Returns false when memory ran out.
using row_inserter = bool (*)(std::string_view opcode, std::string_view mnemonic,
                              std::string_view format, int32_t cpu_level, int32_t modes);

// Inserts the twenty rows of the pattern with `insert`, writing each mask
// nibble into `opcode` in place, or reports why the line adds nothing.
// Returns false only when memory ran out.
bool expandConditionalJump(text_field &opcode, std::string_view mnemonic, std::string_view format,
                           int32_t cpu_level, int32_t modes, row_inserter insert = insertOpcode);
