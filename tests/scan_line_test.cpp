// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <tuple>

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

// What a build's scan gathers: whether the mnemonic holds what a C string
// cannot hold or a "?", whether the format holds what a C name cannot, as
// far as the scan read them, or either was cut, and whether the opcode holds
// a "?" or was cut; and where the first byte after the modes that is no
// blank stands. Its fields are those of tablemason's scan.
struct notes_case {
  std::string line;
  bool odd_mnemonic;
  bool odd_format;
  size_t tail;  // from the line's start
  bool marked_opcode = false;
  bool star = false;
};

TEST(ScanLine, GathersWhatTheTypoChecksNeed) {
  constexpr bool clean = false, odd = true, pattern = true;
  const std::string nul_after_modes("a b c \"d\" e f \0 x\n", 18);
  const notes_case cases[] = {
      {"a7?4 brc RI_a \"Branch\" g5 esa,zarch\n", clean, clean, 36, odd},
      {"a b c \"d\" e f", clean, clean, 13},
      {"a b c \"d\" e f \t\r\n", clean, clean, 17},
      {"a b c \"d\" e f more\n", clean, clean, 14},
      {"a b\\n c-d \"d\" e f", odd, odd, 17},
      {"a b\"q c \"d\" e f", odd, clean, 15},
      {"a b\x01 c \"d\" e f", odd, clean, 14},
      {"a b\x7f c \"d\" e f", odd, clean, 14},
      {"a b?\?= c. \"d\" e f", odd, odd, 17},
      {"a \xc3\xa9 \xc3\xa9 \"d\" e f", clean, odd, 15},
      {"a b.c-d* c \"d\" e f", clean, clean, 18, clean, pattern},
      {"a b_Z9 c_Z9 \"d\" e f", clean, clean, 19},
      // A cut mnemonic's rest is the format, judged by its own bytes.
      {"a abcdefghijklmno? \"d\" e f", odd, odd, 26},
      {"a abcdefghijklmnop \"d\" e f", odd, clean, 26},
      {"a abcdefghijklmno\"q\" \"d\" e f", odd, odd, 28},
      {"a abcdefghijklmno c \"d\" e f", clean, clean, 27},
      {"a b abcdefghijklmno\"d\" e f", clean, odd, 26},
      {"a b abcdefghijklmno \"d\" e f", clean, clean, 27},
      {"a \"b\" c \"d\" e f", odd, clean, 15},
      {nul_after_modes, clean, clean, 14},
      // An opcode is marked for a "?" anywhere in it, and when it is cut,
      // since its rest is not read.
      {"???? b c \"d\" e f", clean, clean, 16, odd},
      {"a7x? b c \"d\" e f", clean, clean, 16, odd},
      {"0123456789abcdef b \"d\" e f", clean, clean, 26, odd},
      {"0123456789abcde b c \"d\" e f", clean, clean, 27},
      // A "*" is seen wherever it stands in the mnemonic, before or after a
      // byte that the typo checks look for, but not past a cut.
      {"a b*8 c \"d\" e f", clean, clean, 15, clean, pattern},
      {"a *4\"q c \"d\" e f", odd, clean, 16, clean, pattern},
      {"a b\"*4 c \"d\" e f", odd, clean, 16, clean, pattern},
      {"a abcdefghijklmno*4 \"d\" e f", odd, odd, 27},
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
    EXPECT_EQ(std::make_tuple((notes.flags & odd_mnemonic) != 0, (notes.flags & odd_format) != 0,
                              (notes.flags & opcode_question_mark) != 0,
                              (notes.flags & pattern_star) != 0,
                              static_cast<size_t>(tailOfLine(fields) - c.line.c_str())),
              std::make_tuple(c.odd_mnemonic, c.odd_format, c.marked_opcode, c.star, c.tail))
        << c.line;
  }
}

}  // namespace
