// SPDX-License-Identifier: MIT
#include "cond_expansion.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Checks the two halves of expanding a conditional jump: splitting a mnemonic such as 'b*8r' at
// its star, and writing the rows that it stands for. The first test works on a local pattern, the
// second on the shared op_array and no_ops, between createTable and releaseTable.
struct pattern_case {
  const char *mnemonic;
  bool well_formed;
  const char *prefix = "";
  const char *suffix = "";
  uint64_t bit_position = 0;
};

TEST(ConditionalPattern, SplitsAtTheStarAndItsNumber) {
  const pattern_case cases[] = {
      {"j*8", true, "j", "", 8},
      {"b*8r", true, "b", "r", 8},
      {"*8", true, "", "", 8},
      {"*08x", true, "", "x", 8},
      {"j*0", true, "j", "", 0},
      {"j*6", true, "j", "", 6},
      {"j*2147483648", true, "j", "", 2147483648},
      {"j*", false},
      {"*", false},
      {"j**8", false},
      {"j*8*", false},
      {"j*x8", false},
      {"2j*8", false},
      {"j*8r2", false},
      {"j", false},
  };
  for (const pattern_case &c : cases) {
    cond_pattern pattern{};
    ASSERT_EQ(parseConditionalPattern(c.mnemonic, pattern), c.well_formed) << c.mnemonic;
    // For a refused mnemonic only the return value is checked, so what `pattern` then holds is
    // left open.
    if (!c.well_formed) continue;
    EXPECT_EQ(pattern.prefix, c.prefix) << c.mnemonic;
    EXPECT_EQ(pattern.suffix, c.suffix) << c.mnemonic;
    EXPECT_EQ(pattern.bit_position, c.bit_position) << c.mnemonic;
  }
}

// The expansion writes each mask into the driver's buffer in turn, so the
// last mask is left there; an appended nibble keeps the text terminated.
TEST(ConditionalExpansion, LeavesTheLastMaskInTheOpcodeBuffer) {
  ASSERT_TRUE(createTable());
  text_field opcode;
  // The field starts full of 'x', so a terminator lost behind the appended nibble would show as
  // extra characters.
  opcode.fill('x');
  copyText(opcode, "07");
  ASSERT_EQ(expandConditionalJump(opcode, "b*8r", "RR", 0, 1), pattern_outcome::expanded);
  EXPECT_STREQ(opcode.data(), "07e");
  EXPECT_EQ(no_ops, 20);
  EXPECT_STREQ(op_array[0].opcode.data(), "07e");
  EXPECT_STREQ(op_array[0].mnemonic.data(), "bnor");
  EXPECT_EQ(op_array[0].nibble_count, 3);
  releaseTable();
}

}  // namespace
