// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "list_checks.hpp"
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

// What a build's scan gathers: the classes of the mnemonic's and the format's
// bytes, as far as the scan read them, and where the first byte after the
// modes that is no blank stands. Its fields are those of tablemason's scan.
struct notes_case {
  std::string line;
  uint8_t mnemonic_classes;
  uint8_t format_classes;
  size_t tail;  // from the line's start
};

TEST(ScanLine, GathersWhatTheTypoChecksNeed) {
  constexpr uint8_t none = 0, breaker = string_breaker | no_name_byte,
                    question = question_mark | no_name_byte, odd = no_name_byte;
  const std::string nul_after_modes("a b c \"d\" e f \0 x\n", 18);
  const notes_case cases[] = {
      {"a7?4 brc RI_a \"Branch\" g5 esa,zarch\n", none, none, 36},
      {"a b c \"d\" e f", none, none, 13},
      {"a b c \"d\" e f \t\r\n", none, none, 17},
      {"a b c \"d\" e f more\n", none, none, 14},
      {"a b\\n c-d \"d\" e f", breaker, odd, 17},
      {"a b\"q c \"d\" e f", breaker, none, 15},
      {"a b\x01 c \"d\" e f", breaker, none, 14},
      {"a b\x7f c \"d\" e f", breaker, none, 14},
      {"a b?\?= c. \"d\" e f", question, odd, 17},
      {"a \xc3\xa9 \xc3\xa9 \"d\" e f", odd, odd, 15},
      {"a b_Z9 c_Z9 \"d\" e f", none, none, 19},
      // A cut mnemonic's rest is the format: each has the classes of its
      // own bytes.
      {"a abcdefghijklmno? \"d\" e f", none, question, 26},
      {"a \"b\" c \"d\" e f", breaker, none, 15},
      {nul_after_modes, none, none, 14},
  };
  for (const notes_case &c : cases) {
    scanned_line fields, plain_fields;
    scan_notes notes{};
    ASSERT_EQ(scanCheckedFields(c.line.c_str(), fields, notes), scan_fault::none) << c.line;
    ASSERT_EQ(scanFields(c.line.c_str(), plain_fields), scan_fault::none) << c.line;
    const std::string_view got[6] = {fields.opcode,      fields.mnemonic, fields.format,
                                     fields.description, fields.cpu_name, fields.mode_list};
    const std::string_view plain[6] = {plain_fields.opcode,      plain_fields.mnemonic,
                                       plain_fields.format,      plain_fields.description,
                                       plain_fields.cpu_name,    plain_fields.mode_list};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i].data(), plain[i].data()) << c.line << " field " << i;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], plain[i]) << c.line << " field " << i;
    const notes_case found{c.line, notes.mnemonic_classes, notes.format_classes,
                           static_cast<size_t>(notes.tail - c.line.c_str())};
    EXPECT_EQ(std::make_tuple(found.mnemonic_classes, found.format_classes, found.tail),
              std::make_tuple(c.mnemonic_classes, c.format_classes, c.tail))
        << c.line;
  }
}

}  // namespace
