// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.hpp"

namespace {

// The lines of a list are kept as it is read and found again for messages
// about them: those of 32-bit starts in small entries, the rest wide, here
// from a start of 40 on.
TEST(KeptLines, FoundAgainSmallAndWide) {
  std::FILE *err = std::tmpfile();
  startMessages(err, "list", defaultMessageSettings());
  kept_texts.narrow_end = 40;
  const std::string first_piece = "1a ar RR \"x\" g5 esa" + std::string(236, ' ');
  const std::string lines[] = {"# a comment\n", "1a ar RR \"x\" g5 esa\n",
                               std::string("1c m\0 RR\n", 9), first_piece + "1b sr RR\n",
                               "1d dr RR"};
  std::string list;
  size_t starts[5];
  for (size_t i = 0; i < 5; ++i) {
    starts[i] = list.size();
    list += lines[i];
  }
  ASSERT_EQ(starts[3], 41U);  // line 4 is kept wide
  keepListBytes(list.data(), list.size());
  struct kept {
    long line;
    size_t start, column_offset, length;
  };
  // Line 3's text ends at its NUL byte, line 4 gives rows from two pieces,
  // and line 5 ends the list with no newline.
  const kept pieces[] = {{2, starts[1], 0, 19}, {3, starts[2], 0, 4}, {4, starts[3], 0, 255},
                         {4, starts[3] + 255, 255, 8}, {5, starts[4], 0, 8}};
  for (const kept &piece : pieces)
    EXPECT_TRUE(keepLineText({piece.line, std::string_view(list).substr(piece.start, piece.length),
                              piece.column_offset},
                             piece.start, piece.length));
  for (const kept &piece : pieces) {
    line_piece found = keptPiece(piece.line, piece.column_offset);
    EXPECT_EQ(found.text, std::string_view(list).substr(piece.start, piece.length))
        << "line " << piece.line << " from " << piece.column_offset;
    EXPECT_EQ(found.line, piece.line);
    EXPECT_EQ(found.column_offset, piece.column_offset);
  }
  // A line that gave no rows was not kept.
  for (long line : {1L, 6L}) EXPECT_TRUE(keptPiece(line, 0).text.empty()) << "line " << line;
  std::fclose(err);
}

}  // namespace
