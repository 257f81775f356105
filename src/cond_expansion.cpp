// SPDX-License-Identifier: MIT
// Conditional-branch expansion.
#include "cond_expansion.hpp"

#include <cstring>

// Masks 0 and f have no row. Where two rows share a mask they get equal keys,
// so the first of the pair is the one the disassembler prints.
const cond_extension s390_cond_extensions[20] = {
    {'1', "o"},  {'2', "h"},  {'2', "p"},  {'3', "nle"}, {'4', "l"},  {'4', "m"},   {'5', "nhe"},
    {'6', "lh"}, {'7', "ne"}, {'7', "nz"}, {'8', "e"},   {'8', "z"},  {'9', "nlh"}, {'a', "he"},
    {'b', "nl"}, {'b', "nm"}, {'c', "le"}, {'d', "nh"},  {'d', "np"}, {'e', "no"},
};

static constexpr size_t longest_extension = 3;
static constexpr uint64_t largest_bit_position = 2147483647;

bool parseConditionalPattern(std::string_view mnemonic, cond_pattern &pattern) {
  bool star_seen = false;
  bool in_number = false;
  size_t star = 0, number_end = 0;
  uint64_t number = 0;
  for (size_t i = 0; i < mnemonic.size(); ++i) {
    char c = mnemonic[i];
    if (c == '*') {
      if (star_seen) return false;
      star_seen = in_number = true;
      star = number_end = i + 1;
    } else if (c >= '0' && c <= '9') {
      // Digits may stand only directly after the "*".
      if (!in_number) return false;
      if (number <= largest_bit_position) number = number * 10 + static_cast<uint64_t>(c - '0');
      number_end = i + 1;
    } else if (in_number) {
      if (number_end == star) return false;
      in_number = false;
    }
  }
  if (!star_seen || number_end == star) return false;
  pattern.prefix = std::string_view(mnemonic.data(), star - 1);
  pattern.suffix = mnemonic;
  pattern.suffix.remove_prefix(number_end);
  pattern.bit_position = number;
  return true;
}

static bool insertIntoTable(const row_inserter &, std::string_view opcode,
                            std::string_view mnemonic, std::string_view format, int32_t cpu_level,
                            int32_t modes) {
  return insertOpcode(opcode, mnemonic, format, cpu_level, modes);
}

const row_inserter table_inserter = {insertIntoTable, nullptr, nullptr, nullptr};

pattern_outcome expandConditionalJump(text_field &opcode, std::string_view mnemonic,
                                      std::string_view format, int32_t cpu_level, int32_t modes,
                                      const row_inserter &insert) {
  cond_pattern pattern;
  if (!parseConditionalPattern(mnemonic, pattern)) return pattern_outcome::malformed;
  if (pattern.bit_position > largest_bit_position) return pattern_outcome::mask_outside_opcode;
  if (pattern.bit_position % 4 != 0) return pattern_outcome::mask_not_at_nibble;
  // The nibble replaces a character of the opcode or is appended to it; an
  // opcode that would lose its mask or outgrow its field is refused.
  size_t index = pattern.bit_position / 4;
  size_t length = std::strlen(opcode.data());
  if (index > length || index >= opcode.size() - 1) return pattern_outcome::mask_outside_opcode;
  if (pattern.prefix.size() + longest_extension + pattern.suffix.size() > opcode.size() - 1)
    return pattern_outcome::mnemonic_too_long;
  opcode[index + 1 > length ? index + 1 : length] = '\0';
  for (const cond_extension &row : s390_cond_extensions) {
    // Set in full, so that it may be copied whole into the table.
    text_field expanded{};
    size_t n = 0;
    for (std::string_view piece :
         {pattern.prefix, std::string_view(row.extension), pattern.suffix}) {
      std::memcpy(expanded.data() + n, piece.data(), piece.size());
      n += piece.size();
    }
    opcode[index] = row.nibble;
    if (!insert.insert(insert, opcode.data(), std::string_view(expanded.data(), n), format,
                       cpu_level, modes))
      return pattern_outcome::out_of_memory;
  }
  return pattern_outcome::expanded;
}
