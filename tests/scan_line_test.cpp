// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "tablemason.hpp"

namespace {

struct scan_case {
  std::string line;
  bool scanned;
  const char *fields[6] = {};  // opcode mnemonic format description cpu modes
};

TEST(ScanLine, FindsTheSixFields) {
  const std::string long_description(200, 'd');
  const scan_case cases[] = {
      {"a7?4 brc RI \"Branch on condition\" g5 esa,zarch\n",
       true,
       {"a7?4", "brc", "RI", "Branch on condition", "g5", "esa,zarch"}},
      {"a\tb\vc \"d\"e f more\r\n", true, {"a", "b", "c", "d", "e", "f"}},
      {"a b c\"x\" \"d\" e f", true, {"a", "b", "c\"x\"", "d", "e", "f"}},
      {"a b c \"" + long_description + "\" e f",
       true,
       {"a", "b", "c", long_description.c_str(), "e", "f"}},
      // A token is cut after 15 characters and its rest begins the next field.
      {"0123456789abcdefgh b \"d\" e f", true, {"0123456789abcde", "fgh", "b", "d", "e", "f"}},
      {"a b c \"d\" e", false},
      {"a b c \"\" e f", false},
      {"a b c \"d e f", false},
      {"a b c d \"e\" f g", false},
      {"a b c\"d\" e f", false},
      {"", false},
      {" \t\n", false},
  };
  for (const scan_case &c : cases) {
    scanned_line fields;
    ASSERT_EQ(scanLine(c.line.c_str(), fields), c.scanned) << c.line;
    if (!c.scanned) continue;
    const std::string_view got[6] = {fields.opcode,      fields.mnemonic, fields.format,
                                     fields.description, fields.cpu_name, fields.mode_list};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.fields[i]) << c.line << " field " << i;
  }
}

}  // namespace
