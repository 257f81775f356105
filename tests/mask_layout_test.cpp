// SPDX-License-Identifier: MIT
#include "mask_layout.hpp"

#include <gtest/gtest.h>

namespace {

struct layout_case {
  const char *opcode;
  int32_t length;
  uint32_t places;
  int32_t nibbles;
};

// The first nibble's two high bits give the length: the cases sit on each
// side of its steps, 3|4 and b|c.
TEST(RowLayout, LengthFromTheFirstByteAndPlacesOfItsNibbles) {
  const layout_case cases[] = {
      {"1a", 2, 0x3, 2},
      {"3f", 2, 0x3, 2},
      {"40", 4, 0x3, 2},
      {"bf", 4, 0x3, 2},
      {"c0", 6, 0x3, 2},
      {"FF", 6, 0x3, 2},
      {"A7?8", 4, 0xb, 4},
      {"a7e4", 4, 0xf, 4},
      {"e3????????04", 6, 0xc03, 12},
      {"1a00b2", 2, 0x3f, 6},
      // Only the nibbles that the sort key reads count, at most 16.
      {"1ax4", 2, 0x3, 2},
      {"0123456789abcdef01", 2, 0xffff, 16},
      // The first byte is not all nibbles: no length, whatever the rest.
      {"?a", 0, 0x2, 2},
      {"a?04", 0, 0xd, 4},
      {"1", 0, 0x1, 1},
      {"", 0, 0, 0},
      {"x1a", 0, 0, 0},
  };
  for (const layout_case &c : cases) {
    row_layout layout = layoutOf(c.opcode);
    EXPECT_EQ(layout.length, c.length) << c.opcode;
    EXPECT_EQ(layout.places, c.places) << c.opcode;
    EXPECT_EQ(layout.nibbles, c.nibbles) << c.opcode;
  }
}

}  // namespace
