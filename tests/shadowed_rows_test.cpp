// SPDX-License-Identifier: MIT
#include "shadowed_rows.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics.hpp"
#include "opcode_table.hpp"
#include "table_writer.hpp"

namespace {

struct listed {
  const char *opcode, *mnemonic;
  int32_t cpu_level, modes;
};

std::string readAll(std::FILE *file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

// The warnings of a checked list of `rows`, one a line from `first_line`, with
// the table written before the check or not.
std::string warningsOf(const std::vector<listed> &rows, bool written_first, long first_line = 1) {
  std::FILE *err = std::tmpfile(), *out = std::tmpfile();
  message_settings settings = defaultMessageSettings();
  settings.carets = false;
  startMessages(err, "list", settings);
  EXPECT_TRUE(createTable());
  long line = first_line;
  for (const listed &row : rows) {
    uint64_t key = 0;
    EXPECT_TRUE(insertOpcode(row.opcode, row.mnemonic, "RX", row.cpu_level, row.modes, key));
    EXPECT_TRUE(noteRow(row.opcode, key, line++));
  }
  if (written_first) {
    EXPECT_EQ(dumpTable(out), 0);
  }
  EXPECT_TRUE(warnOfShadowedRows());
  forgetRows();
  releaseTable();
  std::fflush(err);
  std::string text = readAll(err);
  std::fclose(err);
  std::fclose(out);
  return text;
}

// The message of `row` at `line`, never decoded because of `first` at
// `first_line`.
std::string shadowed(long line, const std::string &row, long first_line, const std::string &first) {
  return "list:" + std::to_string(line) + ":1: warning: " + row + " is never decoded: " + first +
         " comes first [-Wnever-decoded]\nlist:" + std::to_string(first_line) + ":1: note: " +
         first + " comes first in the table and matches each of its instructions\n";
}

// The rows' "?" are turned into "0" by the writer; the check names the
// opcodes as written, whichever ran first.
TEST(ShadowedRows, SameWarningsWhetherOrNotTheTableWasWritten) {
  struct check_case {
    const char *name;
    std::vector<listed> rows;
    std::string expected;
  };
  const check_case cases[] = {
      {"marks after a short opcode",
       {{"b2", "short", 0, 3}, {"b2?0", "marks", 0, 3}, {"b2?0g?", "text", 0, 3}},
       shadowed(2, "b2?0 marks", 1, "b2 short") + shadowed(3, "b2?0g? text", 1, "b2 short")},
      {"marks in the first row",
       {{"a7?4", "brc", 0, 3}, {"a7?4", "brc", 0, 1}},
       shadowed(2, "a7?4 brc", 1, "a7?4 brc")},
      {"a wrapped key taken from far before",
       {{"f?", "any", 0, 1}, {"47", "bc", 0, 1}, {"fffffffffffff?f", "x", 5, 1},
        {"fffffffffffffb?", "y", 5, 1}},
       shadowed(4, "fffffffffffffb? y", 1, "f? any")},
      {"marks that decide in a crowd of one opcode",
       {{"b2?0", "x", 0, 3}, {"b2?0", "n1", 0, 3}, {"b2?0", "n2", 0, 3}, {"b2?0", "n3", 0, 3},
        {"b2?0", "n4", 0, 3}, {"b2?0", "n5", 0, 3}, {"b2?0", "n6", 0, 3}, {"b2?0", "n7", 0, 3},
        {"b2?0", "n8", 0, 3}, {"b200", "y", 0, 3}},
       shadowed(10, "b200 y", 1, "b2?0 x")},
      {"nothing never decoded", {{"47", "bc", 0, 3}, {"470", "nop", 1, 3}}, ""},
  };
  for (const check_case &c : cases)
    for (bool written_first : {false, true})
      EXPECT_EQ(warningsOf(c.rows, written_first), c.expected)
          << c.name << (written_first ? ", table written first" : "");
}

// A noted row keeps its line in 32 bits where it fits; the lines from 2^32 - 1
// on are kept apart, and must come back as they were.
TEST(ShadowedRows, LinesPastThirtyTwoBits) {
  if (sizeof(long) < 8) GTEST_SKIP() << "a long of 32 bits holds no such line";
  const long first = 4294967294L;  // 2^32 - 2
  const std::vector<listed> rows = {
      {"47", "bc", 0, 3}, {"470", "nop", 0, 3}, {"4700", "nopr", 0, 3}, {"47000", "x", 0, 3}};
  EXPECT_EQ(warningsOf(rows, false, first),
            shadowed(first + 1, "470 nop", first, "47 bc") +
                shadowed(first + 2, "4700 nopr", first, "47 bc") +
                shadowed(first + 3, "47000 x", first, "47 bc"));
}

}  // namespace
