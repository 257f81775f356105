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

// The warnings of a checked list of `rows`, one a line, with the table written
// before the check or not.
std::string warningsOf(const std::vector<listed> &rows, bool written_first) {
  std::FILE *err = std::tmpfile(), *out = std::tmpfile();
  startLocatedMessages(err, "list", false);
  EXPECT_TRUE(createTable());
  long line = 1;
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

// The rows' "?" are turned into "0" by the writer; the check names the
// opcodes as written, whichever ran first.
TEST(ShadowedRows, SameWarningsWhetherOrNotTheTableWasWritten) {
  const std::string shadows = " comes first and matches each of its instructions\n";
  struct check_case {
    const char *name;
    std::vector<listed> rows;
    std::string expected;
  };
  const check_case cases[] = {
      {"marks after a short opcode",
       {{"b2", "short", 0, 3}, {"b2?0", "marks", 0, 3}, {"b2?0g?", "text", 0, 3}},
       "list:2: warning: b2?0 marks is never decoded: b2 short at line 1" + shadows +
           "list:3: warning: b2?0g? text is never decoded: b2 short at line 1" + shadows},
      {"marks in the first row",
       {{"a7?4", "brc", 0, 3}, {"a7?4", "brc", 0, 1}},
       "list:2: warning: a7?4 brc is never decoded: a7?4 brc at line 1" + shadows},
      {"a wrapped key taken from far before",
       {{"f?", "any", 0, 1}, {"47", "bc", 0, 1}, {"fffffffffffff?f", "x", 5, 1},
        {"fffffffffffffb?", "y", 5, 1}},
       "list:4: warning: fffffffffffffb? y is never decoded: f? any at line 1" + shadows},
      {"nothing never decoded", {{"47", "bc", 0, 3}, {"470", "nop", 1, 3}}, ""},
  };
  for (const check_case &c : cases)
    for (bool written_first : {false, true})
      EXPECT_EQ(warningsOf(c.rows, written_first), c.expected)
          << c.name << (written_first ? ", table written first" : "");
}

}  // namespace
