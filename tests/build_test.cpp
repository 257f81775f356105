// SPDX-License-Identifier: MIT
// Whole runs of tablemason-build: its table is tablemason's, its messages are
// located in the list, and the table file is written whole or not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "oracle/mask_layout.hpp"
#include "oracle/never_decoded.hpp"
#include "run_program.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

void writePath(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string utf8(const fs::path &path) { return path.u8string(); }

// Each test in a directory of its own, holding only what the test puts there
// and what the program leaves.
class Build : public testing::Test, protected case_directory {
 protected:
  Build() : case_directory("tablemason-build-", "table.inc") {}

  program_run build(const std::vector<std::string> &args) {
    return runCommand(TABLEMASON_BUILD_EXE, args);
  }
  program_run build(const std::string &input, std::vector<std::string> options = {}) {
    return runBuild(TABLEMASON_BUILD_EXE, input, std::move(options));
  }
  // What tablemason writes for the list.
  std::string tableOf(const std::string &input) {
    return runProgram(TABLEMASON_EXE, input).out;
  }
  std::set<std::string> entries() { return entriesOf(dir); }
  static std::set<std::string> entriesOf(const fs::path &where) {
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(where))
      names.insert(utf8(entry.path().filename()));
    return names;
  }
};

struct message_case {
  const char *name;
  std::string input;
  std::string err;  // "@" stands for the list's path
  int status;
  // One line a message unless a case shows the carets.
  std::vector<std::string> options = {"-fno-caret-diagnostics"};
};

void PrintTo(const message_case &c, std::ostream *os) { *os << c.name; }

const std::string good = "b2 short RR \"x\" g5 esa\nb202 long S \"x\" g5 esa\n";
// A list whose table differs from good's.
const std::string longer = good + "b3 third RR \"x\" g5 esa\n";
const std::string pieces = "07 nopr RR \"" + std::string(243, 'd') + "07 ar RR \"x\" g5 esa\n";
const std::string exactly_255 = "07 nopr RR \"" + std::string(220, 'd') + "\" g5 esa,zarch" +
                                std::string(9, ' ');

const std::vector<message_case> message_cases = {
    {"BlankLinesPassTyposAreWarnedOf",
     "07 nopr RR \"x\" g5 esa zarch\n\n \t\r\n1a ar RR \"x\" g5 esa\nb9o2 x RX \"y\" g5 esa\n"
     "07 abcdefghijklmnopq \"x\" g5 esa\n07 bad RR\r\n",
     "@:1:23: warning: text after the modes is ignored: zarch [-Wtrailing-text]\n"
     "@:5:3: warning: opcode 'b9o2' holds 'o', neither a hexadecimal digit nor '?' "
     "[-Wopcode-digit]\n"
     "@:6:4: warning: field 'abcdefghijklmnopq' is cut after 15 characters [-Wcut-field]\n"
     "@:7:11: error: line skipped: no opening quote of the description [-Wskipped-line]\n"
     "#: error: not written: 1 error, 3 warnings\n",
     1},
    {"PiecesOfALongLineKeepItsNumber", pieces + "# comment\nx\n",
     "@:1:256: warning: line longer than 255 bytes, read in pieces of 255 [-Wlong-line]\n"
     "@:1:12: error: line skipped: no closing quote of the description [-Wskipped-line]\n"
     "@:3:2: error: line skipped: no mnemonic after the opcode [-Wskipped-line]\n"
     "#: error: not written: 2 errors, 1 warning\n",
     1},
    {"LinesOf255AreNotLong", exactly_255 + "\n08" + exactly_255.substr(2) + "\r\n", "", 0},
    {"UnknownCpuIsLocated", "07 nopr RR \"x\" g5 esa\n01 a F \"x\" z10 esa\n",
     "@:2:12: error: unknown processor model 'z10'\n"
     "#: error: not written: 1 error, 0 warnings\n",
     1},
    {"CutModesAreSaidBeforeTheirMessage", "01 a F \"x\" g5 esa,zarch,esa,zarch\n",
     "@:1:15: warning: field 'esa,zarch,esa,zarch' is cut after 15 characters [-Wcut-field]\n"
     "@:1:29: error: unknown mode 'z'\n"
     "#: error: not written: 1 error, 1 warning\n",
     1},
    {"PatternMessagesAreLocated", "\na7?4 j*6 F \"x\" g5 esa\na7?4 j* F \"x\" g5 esa\n" + good,
     "@:2:6: error: pattern skipped: 'j*6' puts the condition mask off a nibble boundary "
     "[-Wskipped-line]\n"
     "@:3:6: error: pattern skipped: 'j*' is malformed [-Wskipped-line]\n"
     "#: error: not written: 2 errors, 0 warnings\n",
     1},
    {"NulByteIsWarnedOf", "07 nopr RR \"x\" g5 esa\0 junk\n\0\n"s,
     "@:1:22: warning: NUL byte, the rest of the line is ignored [-Wnul-byte]\n"
     "@:2:1: warning: NUL byte, the rest of the line is ignored [-Wnul-byte]\n"
     "@:2:1: error: line skipped: no opcode [-Wskipped-line]\n"
     "#: error: not written: 1 error, 2 warnings\n",
     1},
    {"LastLineWithoutNewline", "07 nopr RR \"x\" g5 esa\n07 x",
     "@:2:5: error: line skipped: no format after the mnemonic [-Wskipped-line]\n"
     "#: error: not written: 1 error, 0 warnings\n",
     1},
};

class BuildMessages : public Build, public testing::WithParamInterface<message_case> {};

// "@" at the start of a line stands for the list's path, "#" for the table's.
std::string located(std::string text, const std::string &path, const std::string &table = "") {
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text[at] == '@') text.replace(at, 1, path);
    if (text[at] == '#') text.replace(at, 1, table);
    if (text.find('\n', at) == std::string::npos) break;
  }
  return text;
}

TEST_P(BuildMessages, AreLocatedInTheList) {
  const message_case &c = GetParam();
  program_run run = build(c.input, c.options);
  EXPECT_EQ(run.err, located(c.err, utf8(list), utf8(table)));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, c.status);
  if (c.status == 0) {
    EXPECT_EQ(readFile(table), tableOf(c.input));
  } else {
    EXPECT_FALSE(fs::exists(table));
  }
  std::set<std::string> expected = {"list.txt"};
  if (c.status == 0) expected.insert("table.inc");
  EXPECT_EQ(entries(), expected);
}

std::string caseName(const testing::TestParamInfo<message_case> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, BuildMessages, testing::ValuesIn(message_cases), caseName);

// "~" stands for the rest of the warning.
// The note of a never-decoded row, after the row that comes first.
const std::string shadows = " comes first in the table and matches each of its instructions\n";

std::string row(const std::string &opcode, const std::string &mnemonic,
                const std::string &cpu_and_modes = "g5 esa,zarch") {
  return opcode + " " + mnemonic + " RX \"x\" " + cpu_and_modes + "\n";
}

const std::vector<message_case> never_decoded_cases = {
    {"ZeroExtensionAfterTheShortOpcode",
     "# bc with mask 0 is nop\n" + row("47", "bc") + row("05", "balr") + row("470", "nop"),
     "@:4:1: warning: 470 nop is never decoded: 47 bc comes first [-Wnever-decoded]\n"
     "@:2:1: note: 47 bc" + shadows, 0},
    {"ZeroExtensionBeforeTheShortOpcode", row("470", "nop") + row("47", "bc"), "", 0},
    {"ZerosAndMarksAfterTheShortOpcode", row("b2", "short") + row("b200", "zeros") + row("b2?0", "marks"),
     "@:2:1: warning: b200 zeros is never decoded: b2 short comes first [-Wnever-decoded]\n"
     "@:1:1: note: b2 short" + shadows +
     "@:3:1: warning: b2?0 marks is never decoded: b2 short comes first [-Wnever-decoded]\n"
     "@:1:1: note: b2 short" + shadows,
     0},
    {"NonZeroExtensionSortsFirst", row("b2", "short") + row("b202", "stidp"), "", 0},
    {"LineGivenTwice", row("1a", "ar") + row("18", "lr") + row("1a", "ar"),
     "@:3:1: warning: 1a ar is never decoded: 1a ar comes first [-Wnever-decoded]\n"
     "@:1:1: note: 1a ar" + shadows, 0},
    // jne and jnz, je and jz: a second name for the same instructions.
    {"PatternNamesAreAliases", row("a7?4", "j*8"), "", 0},
    {"PlainRowAfterAPatternsRow", row("a7?4", "j*8") + row("a784", "je"),
     "@:2:1: warning: a784 je is never decoded: a784 je comes first [-Wnever-decoded]\n"
     "@:1:1: note: a784 je" + shadows, 0},
    {"PatternsRowAfterAPlainRow", row("a784", "je") + row("a7?4", "j*8"),
     "@:2:1: warning: a784 je is never decoded: a784 je comes first [-Wnever-decoded]\n"
     "@:1:1: note: a784 je" + shadows, 0},
    {"DifferentMnemonicIsASecondName", row("18", "lr") + row("18", "movr"), "", 0},
    // Zarch rows sort before esa rows: the zarch row does not exist in esa.
    {"EarlierRowLacksAMode", row("58", "l", "g5 esa") + row("58", "l", "g5 zarch"), "", 0},
    // Rows with both modes sort first, and exist wherever the esa row does.
    {"EarlierRowHasMoreModes", row("58", "l", "g5 esa") + row("58", "l", "g5 esa,zarch"),
     "@:1:1: warning: 58 l is never decoded: 58 l comes first [-Wnever-decoded]\n"
     "@:2:1: note: 58 l" + shadows, 0},
    // The z900 row sorts first, but g5 machines decode the g5 row.
    {"EarlierRowOnALaterProcessor", row("58", "l", "g5 esa") + row("58", "l", "z900 esa"), "", 0},
    // The cpu level adds into the 14th nibble: equal keys, in list order.
    {"FifteenNibblesOnAnotherProcessor",
     row("0123456789abcd?", "m", "g6 esa") + row("0123456789abcd1", "n", "g5 esa"), "", 0},
    {"FifteenNibbles", row("0123456789abcd?", "m", "g5 esa") + row("0123456789abcd0", "n", "g5 esa"),
     "@:2:1: warning: 0123456789abcd0 n is never decoded: 0123456789abcd? m comes first [-Wnever-decoded]\n"
     "@:1:1: note: 0123456789abcd? m" + shadows,
     0},
    // Only the first cluster has a "?"; both have a row never decoded.
    {"MarksInOneClusterOfTwo", row("b2", "y") + row("b2?0", "x") + row("1a", "ar") + row("1a", "ar"),
     "@:2:1: warning: b2?0 x is never decoded: b2 y comes first [-Wnever-decoded]\n"
     "@:1:1: note: b2 y" + shadows +
     "@:4:1: warning: 1a ar is never decoded: 1a ar comes first [-Wnever-decoded]\n"
     "@:3:1: note: 1a ar" + shadows,
     0},
    // One opcode under many mnemonics, one of them under each modes: each
    // a row is taken by the first before it of modes that include its own.
    {"CrowdOfOneOpcodeAndANameUnderEachModes",
     row("47", "a", "g5 esa") + row("47", "m0") + row("47", "m1") + row("47", "m2") +
         row("47", "m3") + row("47", "m4") + row("47", "m5") + row("47", "m6") + row("47", "m7") +
         row("47", "m8") + row("47", "a", "g5 zarch") + row("47", "a") + row("47", "a", "g5 zarch"),
     "@:1:1: warning: 47 a is never decoded: 47 a comes first [-Wnever-decoded]\n"
     "@:12:1: note: 47 a" + shadows +
     "@:11:1: warning: 47 a is never decoded: 47 a comes first [-Wnever-decoded]\n"
     "@:12:1: note: 47 a" + shadows +
     "@:13:1: warning: 47 a is never decoded: 47 a comes first [-Wnever-decoded]\n"
     "@:12:1: note: 47 a" + shadows,
     0},
    // A 14th nibble of 1 on g5 and of 0 on g6 give equal keys, so that the
    // two opcodes alternate in one cluster; each longer one is taken by the
    // first shorter one of its own.
    {"CrowdOfTwoOpcodesInTurn",
     row("00000000000001", "a", "g5 esa") + row("00000000000000", "b", "g6 esa") +
         row("00000000000001", "c", "g5 esa") + row("00000000000000", "d", "g6 esa") +
         row("00000000000001", "e", "g5 esa") + row("00000000000000", "f", "g6 esa") +
         row("00000000000001", "g", "g5 esa") + row("00000000000000", "h", "g6 esa") +
         row("000000000000010", "z", "g5 esa") + row("000000000000000", "y", "g6 esa"),
     "@:9:1: warning: 000000000000010 z is never decoded: 00000000000001 a comes first "
     "[-Wnever-decoded]\n"
     "@:1:1: note: 00000000000001 a" + shadows +
     "@:10:1: warning: 000000000000000 y is never decoded: 00000000000000 b comes first "
     "[-Wnever-decoded]\n"
     "@:2:1: note: 00000000000000 b" + shadows,
     0},
    // The key of a long opcode of f nibbles wraps past 2^64 and sorts last.
    {"KeyThatWraps", row("fffffffffffffff", "m", "z9-ec esa") + row("ff", "n", "g5 esa"),
     "@:1:1: warning: fffffffffffffff m is never decoded: ff n comes first [-Wnever-decoded]\n"
     "@:2:1: note: ff n" + shadows, 0},
};

// The rows of these lists share one format whatever their layout, which is
// another matter (MaskLayout below).
std::vector<message_case> withoutLayoutWarnings(std::vector<message_case> cases) {
  for (message_case &c : cases) c.options.insert(c.options.end(), {"-Wno-mask-layout", "-Wno-opcode-length"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(NeverDecoded, BuildMessages,
                         testing::ValuesIn(withoutLayoutWarnings(never_decoded_cases)), caseName);

// Texts that the table takes as they are, and that its C could not hold.
const std::vector<message_case> table_text_cases = {
    {"MnemonicsThatBreakAString",
     "07 s\"r RR \"x\" g5 esa\n07 x\",0,0,0,3},{\" RR \"x\" g5 esa\n07 a\\b RR \"x\" g5 esa\n"
     "07 a\x01\x7f RR \"x\" g5 esa\n07 j\x1b*8 RR_0 \"x\" g5 esa\n",
     "@:1:5: warning: mnemonic 's\"r' holds '\"', which a C string cannot hold as it is [-Wc-string]\n"
     "@:2:5: warning: mnemonic 'x\",0,0,0,3},{\"' holds '\"', which a C string cannot hold as it is "
     "[-Wc-string]\n"
     "@:3:5: warning: mnemonic 'a\\b' holds '\\', which a C string cannot hold as it is [-Wc-string]\n"
     "@:4:5: warning: mnemonic 'a\\x01\\x7f' holds '\\x01', which a C string cannot hold as it is "
     "[-Wc-string]\n"
     "@:5:5: warning: mnemonic 'j\\x1b*8' holds '\\x1b', which a C string cannot hold as it is "
     "[-Wc-string]\n",
     0},
    {"FormatsThatAreNoCName",
     "07 a RR-RR \"x\" g5 esa\n07 b RR/**/ \"x\" g5 esa\n07 c RR_0.5 \"x\" g5 esa\n"
     "07 d RR_09az_AZ \"x\" g5 esa\n",
     "@:1:8: warning: format 'RR-RR' holds '-', which a C name cannot hold [-Wc-name]\n"
     "@:2:8: warning: format 'RR/**/' holds '/', which a C name cannot hold [-Wc-name]\n"
     "@:3:10: warning: format 'RR_0.5' holds '.', which a C name cannot hold [-Wc-name]\n",
     0},
    {"ListWithoutInstructions", "# only a comment\n\n",
     "@: warning: no instruction, and a table without rows is not ISO C [-Wempty-list]\n", 0},
    {"ListOfSkippedLinesOnly", "07 bad\n",
     "@:1:7: error: line skipped: no format after the mnemonic [-Wskipped-line]\n"
     "#: error: not written: 1 error, 0 warnings\n",
     1},
    // Whatever the severity of the skipped lines, they have said why the
    // table has no rows.
    {"ListOfSkippedLinesOnlyAsWarnings", "07 bad\n",
     "@:1:7: warning: line skipped: no format after the mnemonic [-Wskipped-line]\n", 0,
     {"-fno-caret-diagnostics", "-Wno-error=skipped-line"}},
};

INSTANTIATE_TEST_SUITE_P(TableText, BuildMessages, testing::ValuesIn(table_text_cases), caseName);

// Rows that one mask per format cannot match.
std::string line(const std::string &opcode, const std::string &mnemonic, const std::string &format) {
  return opcode + " " + mnemonic + " " + format + " \"x\" g5 esa,zarch\n";
}

// A mask-layout warning at the opcode of line `at`, and its note at the
// opcode of line `first`, both at column 1, without the source lines.
std::string layoutWarning(int at, const std::string &text, int first, const std::string &note) {
  return "@:" + std::to_string(at) + ":1: warning: " + text + " [-Wmask-layout]\n@:" +
         std::to_string(first) + ":1: note: " + note + "\n";
}

std::string lengthWarning(int at, const std::string &text) {
  return "@:" + std::to_string(at) + ":1: warning: " + text + " [-Wopcode-length]\n";
}

const std::vector<message_case> mask_layout_cases = {
    {"PatternInTheFormatOfTheRowItExtends",
     "# The pattern writes its condition where brc has its mask operand.\n" +
         line("a7?4", "brc", "RI_c") + "  " + line("a7?4", "j*8", "RI_c"),
     "@:3:3: warning: a7?4 j*8 cannot share the mask of format RI_c: its rows have opcode nibbles "
     "1-4, and a7?4 brc has 1, 2 and 4 [-Wmask-layout]\n"
     "    3 |   a7?4 j*8 RI_c \"x\" g5 esa,zarch\n"
     "      |   ^~~~\n"
     "@:2:1: note: a7?4 brc sets the layout of RI_c\n"
     "    2 | a7?4 brc RI_c \"x\" g5 esa,zarch\n"
     "      | ^~~~\n",
     0, {}},
    {"PatternInAFormatOfItsOwn", line("a7?4", "brc", "RI_c") + line("a7?4", "j*8", "RI_0"), "", 0},
    {"LengthAndPlacesDiffer", line("c7", "bpp", "E") + line("010c", "sam24", "E"),
     layoutWarning(2, "010c sam24 cannot share the mask of format E: it is a 2-byte instruction "
                      "with opcode nibbles 1-4, and c7 bpp is a 6-byte one with 1 and 2",
                   1, "c7 bpp sets the layout of E"),
     0},
    {"LengthDiffersPlacesAgree", line("07", "bcr", "RR") + line("47", "bc", "RR"),
     layoutWarning(2, "47 bc cannot share the mask of format RR: it is a 4-byte instruction with "
                      "opcode nibbles 1 and 2, and 07 bcr is a 2-byte one with 1 and 2",
                   1, "07 bcr sets the layout of RR"),
     0},
    {"OneLayoutOfOperandNibbles", line("e3????????04", "lg", "RXY") + line("e3????????24", "stg", "RXY"),
     "", 0},
    // Each later line is held against the first row, not against the line
    // before it; a line with the first row's layout again passes.
    {"EveryLaterLineAgainstTheFirstRow",
     line("b2", "short", "S") + line("b202", "stidp", "S") + line("b203", "stsch", "S") +
         line("b3", "other", "S"),
     layoutWarning(2, "b202 stidp cannot share the mask of format S: it has opcode nibbles 1-4, "
                      "and b2 short has 1 and 2",
                   1, "b2 short sets the layout of S") +
         layoutWarning(3, "b203 stsch cannot share the mask of format S: it has opcode nibbles "
                          "1-4, and b2 short has 1 and 2",
                       1, "b2 short sets the layout of S"),
     0},
    // The pattern's nibble just past the opcode lengthens it.
    {"PatternThatLengthensTheOpcode", line("07", "bcr", "RR") + line("07", "b*8r", "RR"),
     layoutWarning(2, "07 b*8r cannot share the mask of format RR: its rows have opcode nibbles "
                      "1-3, and 07 bcr has 1 and 2",
                   1, "07 bcr sets the layout of RR"),
     0},
    // The pattern's first row sets the layout, named as the table holds it.
    {"PatternSetsTheLayout", line("a7?4", "j*8", "RI") + line("a7?4", "brc", "RI"),
     layoutWarning(2, "a7?4 brc cannot share the mask of format RI: it has opcode nibbles 1, 2 "
                      "and 4, and a714 jo has 1-4",
                   1, "a714 jo sets the layout of RI"),
     0},
    {"OpcodeLongerThanItsInstruction", "\t" + line("1a00b2", "ar", "RR"),
     "@:1:2: warning: opcode 1a00b2 has 6 nibbles, but an instruction whose first byte is 1a is 2 "
     "bytes long [-Wopcode-length]\n"
     "    1 |         1a00b2 ar RR \"x\" g5 esa,zarch\n"
     "      |         ^~~~~~\n",
     0, {}},
    // The longest opcode that each length holds passes; one more nibble,
    // "?" or not, is warned of.
    {"OpcodeLengthAtItsLimits",
     line("3fff", "a", "E") + line("3ff?0", "b", "F") + line("bf??????", "c", "G") +
         line("bf??????1", "d", "H") + line("c0????????12", "e", "I") +
         line("c0????????123", "f", "J"),
     lengthWarning(2, "opcode 3ff?0 has 5 nibbles, but an instruction whose first byte is 3f is 2 "
                      "bytes long") +
         lengthWarning(4, "opcode bf??????1 has 9 nibbles, but an instruction whose first byte is "
                          "bf is 4 bytes long") +
         lengthWarning(6, "opcode c0????????123 has 13 nibbles, but an instruction whose first "
                          "byte is c0 is 6 bytes long"),
     0},
    // A line with both faults: its opcode's length first.
    {"BothOnOneLine", line("1a", "ar", "RR") + line("1a00b2", "x", "RR"),
     lengthWarning(2, "opcode 1a00b2 has 6 nibbles, but an instruction whose first byte is 1a is 2 "
                      "bytes long") +
         layoutWarning(2, "1a00b2 x cannot share the mask of format RR: it has opcode nibbles 1-6, "
                          "and 1a ar has 1 and 2",
                       1, "1a ar sets the layout of RR"),
     0},
    // A pattern's rows are warned of once, at the first row that is too long.
    {"PatternLongerThanItsInstruction", line("1a00", "b*16", "RR"),
     lengthWarning(1, "opcode 1a001 has 5 nibbles, but an instruction whose first byte is 1a is 2 "
                      "bytes long"),
     0},
    // A first byte that is not all nibbles gives no length: such a row neither
    // sets a layout nor is held against one.
    {"UnknownLengthTakesNoPart",
     line("?a", "x", "RR") + line("a?04", "y", "RR") + line("1", "z", "RR") + line("1a", "ar", "RR") +
         line("?b", "v", "RR") + line("b2", "w", "RR"),
     layoutWarning(6, "b2 w cannot share the mask of format RR: it is a 4-byte instruction with "
                      "opcode nibbles 1 and 2, and 1a ar is a 2-byte one with 1 and 2",
                   4, "1a ar sets the layout of RR"),
     0},
    // Skipped lines hold no row, so the last line's row sets the layout.
    {"SkippedLinesTakeNoPart",
     line("a7?4", "j*6", "RI") + line("a7?4", "j*", "RI") + "a7?4 j*8 RI\n" + line("a7?4", "brc", "RI"),
     "", 0, {"-fno-caret-diagnostics", "-Wno-skipped-line"}},
    // Formats are names as written: case counts.
    {"FormatsDifferInCase", line("07", "bcr", "RR") + line("47", "bc", "rr"), "", 0},
    // Off, or errors, one at a time.
    {"MaskLayoutOff", line("07", "bcr", "RR") + line("47", "bc", "RR") + line("1a00b2", "x", "E"),
     lengthWarning(3, "opcode 1a00b2 has 6 nibbles, but an instruction whose first byte is 1a is 2 "
                      "bytes long"),
     0, {"-fno-caret-diagnostics", "-Wno-mask-layout"}},
    {"StrictMakesThemErrors", line("07", "bcr", "RR") + line("47", "bc", "RR") + line("1a00b2", "x", "E"),
     "@:2:1: error: 47 bc cannot share the mask of format RR: it is a 4-byte instruction with "
     "opcode nibbles 1 and 2, and 07 bcr is a 2-byte one with 1 and 2 [-Wmask-layout]\n"
     "@:1:1: note: 07 bcr sets the layout of RR\n"
     "@:3:1: error: opcode 1a00b2 has 6 nibbles, but an instruction whose first byte is 1a is 2 "
     "bytes long [-Wopcode-length]\n"
     "#: error: not written: 2 errors, 0 warnings\n",
     1, {"-fno-caret-diagnostics", "--strict"}},
    {"OpcodeLengthAnError", line("07", "bcr", "RR") + line("47", "bc", "RR") + line("1a00b2", "x", "E"),
     layoutWarning(2, "47 bc cannot share the mask of format RR: it is a 4-byte instruction with "
                      "opcode nibbles 1 and 2, and 07 bcr is a 2-byte one with 1 and 2",
                   1, "07 bcr sets the layout of RR") +
         "@:3:1: error: opcode 1a00b2 has 6 nibbles, but an instruction whose first byte is 1a is 2 "
         "bytes long [-Wopcode-length]\n"
         "#: error: not written: 1 error, 1 warning\n",
     1, {"-fno-caret-diagnostics", "-Werror=opcode-length"}},
};

INSTANTIATE_TEST_SUITE_P(MaskLayout, BuildMessages, testing::ValuesIn(mask_layout_cases), caseName);

TEST_F(Build, StrictFailsOnAnyMessageAndKeepsTheTable) {
  writePath(table, "previous");
  writePath(list, message_cases[0].input);
  program_run run =
      build({"--strict", "-fno-caret-diagnostics", "-o", utf8(table), utf8(list)});
  EXPECT_EQ(run.err,
            located("@:1:23: error: text after the modes is ignored: zarch [-Wtrailing-text]\n"
                    "@:5:3: error: opcode 'b9o2' holds 'o', neither a hexadecimal digit nor '?' "
                    "[-Wopcode-digit]\n"
                    "@:6:4: error: field 'abcdefghijklmnopq' is cut after 15 characters "
                    "[-Wcut-field]\n"
                    "@:7:11: error: line skipped: no opening quote of the description "
                    "[-Wskipped-line]\n"
                    "#: error: not written: 4 errors, 0 warnings\n",
                    utf8(list), utf8(table)));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(table), "previous");
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "table.inc"}));

  writePath(list, good);
  run = build({"--strict", "-o", utf8(table), utf8(list)});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(table), tableOf(good));
}

// An identical table is not written again, so its time stays; another one
// replaces it.
TEST_F(Build, UnchangedTableIsLeftUntouched) {
  ASSERT_EQ(build(good).status, 0);
  auto old_time = fs::last_write_time(table) - std::chrono::hours(1);
  fs::last_write_time(table, old_time);
  ASSERT_EQ(build(good).status, 0);
  EXPECT_EQ(fs::last_write_time(table), old_time);

  program_run run = build(longer);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(table), tableOf(longer));
  EXPECT_NE(fs::last_write_time(table), old_time);
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "table.inc"}));

  // The comparison stops at the first difference, before the row with "?":
  // the table written is still whole, its "?" written as "0".
  const std::string marked = good + "a7?4 brc RR \"x\" g5 esa\n";
  ASSERT_EQ(build(marked).status, 0);
  EXPECT_EQ(readFile(table), tableOf(marked));
}

// The file there is compared with the whole table, in every piece it is read
// in: a file that differs from it anywhere, or is a part of it or more, is
// replaced.
TEST_F(Build, TableDifferingAnywhereIsReplaced) {
  std::string many;
  for (int i = 0; i < 2000; ++i) many += std::to_string(1000 + i) + " r RR \"x\" g5 esa\n";
  const std::string expected = tableOf(many);
  ASSERT_GT(expected.size(), 3u << 14);
  std::string changed_late = expected;
  changed_late[(1 << 14) + 5] ^= 1;
  const struct {
    const char *name;
    std::string previous;
  } cases[] = {
      {"equal", expected},
      {"empty", ""},
      {"first byte changed", "x" + expected.substr(1)},
      {"changed in a later piece", changed_late},
      {"last byte missing", expected.substr(0, expected.size() - 1)},
      {"one byte more", expected + "\n"},
  };
  writePath(list, many);
  for (const auto &c : cases) {
    writePath(table, c.previous);
    const auto old_time = fs::last_write_time(table) - std::chrono::hours(1);
    fs::last_write_time(table, old_time);
    program_run run = build({"-o", utf8(table), utf8(list)});
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_TRUE(readFile(table) == expected) << c.name;
    EXPECT_EQ(fs::last_write_time(table) == old_time, c.previous == expected) << c.name;
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "table.inc"}));
}

// Each message names what is wrong with the path.
TEST_F(Build, FailedWritesKeepEverythingAsItWas) {
  writePath(list, good);
  fs::create_directory(dir / "d");
  struct {
    fs::path table;
    const char *reason;
  } const cases[] = {
      {dir / "d", "Is a directory"},
      {utf8(dir / "d") + "/", "Is a directory"},
      {utf8(dir / "new") + "/", "Is a directory"},
      {dir / "missing" / "table.inc", "No such file or directory"},
#ifndef _WIN32
      {utf8(list) + "/", "Not a directory"},
#endif
  };
  for (const auto &c : cases) {
    program_run run = build({"-o", utf8(c.table), utf8(list)});
    EXPECT_EQ(run.err, utf8(c.table) + ": error: Couldn't write table: " + c.reason + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "d"}));
    EXPECT_TRUE(fs::is_empty(dir / "d"));
  }

  program_run run = build({"-o", utf8(table), utf8(dir / "missing.txt")});
  EXPECT_EQ(run.err, utf8(dir / "missing.txt") +
                         ": error: Couldn't read input: No such file or directory\n");
  EXPECT_EQ(run.status, 1);

  // An error is an error with or without --strict.
  fs::path nowhere = dir / "missing" / "table.inc";
  run = build({"--strict", "-o", utf8(nowhere), utf8(list)});
  EXPECT_EQ(run.err, utf8(nowhere) + ": error: Couldn't write table: No such file or directory\n");
  EXPECT_EQ(run.status, 1);
  run = build({"--strict", "-o", utf8(table), utf8(dir / "missing.txt")});
  EXPECT_EQ(run.err, utf8(dir / "missing.txt") +
                         ": error: Couldn't read input: No such file or directory\n");
  EXPECT_EQ(run.status, 1);
}

// Each kind of message of a list with its severity: plainly, and under
// --strict, where each one fails the run and so is an error.
TEST_F(Build, EachKindOfMessageHasItsSeverity) {
  struct severity_case {
    const char *kind;
    std::string input;
    std::string plain;   // "@" stands for the list's path, "#" for the table's
    std::string strict;
    int status;
  };
  const std::string bad_opcode =
      "opcode 'b9o2' holds 'o', neither a hexadecimal digit nor '?' [-Wopcode-digit]\n";
  const std::string twice = "b2 short is never decoded: b2 short comes first [-Wnever-decoded]\n"
                            "@:1:1: note: b2 short" + shadows;
  const std::string quote =
      "mnemonic 's\"r' holds '\"', which a C string cannot hold as it is [-Wc-string]\n";
  const std::string no_rows =
      "no instruction, and a table without rows is not ISO C [-Wempty-list]\n";
  const std::string one = "#: error: not written: 1 error, 0 warnings\n";
  const std::vector<severity_case> cases = {
      // Errors by default.
      {"skipped line", "07 bad\n" + good,
       "@:1:7: error: line skipped: no format after the mnemonic [-Wskipped-line]\n" + one,
       "@:1:7: error: line skipped: no format after the mnemonic [-Wskipped-line]\n" + one, 1},
      {"skipped pattern", "a7?4 j* F \"x\" g5 esa\n" + good,
       "@:1:6: error: pattern skipped: 'j*' is malformed [-Wskipped-line]\n" + one,
       "@:1:6: error: pattern skipped: 'j*' is malformed [-Wskipped-line]\n" + one, 1},
      // Warnings by default.
      {"typo", "b9o2 x RR \"y\" g5 esa\n" + good, "@:1:3: warning: " + bad_opcode,
       "@:1:3: error: " + bad_opcode + one, 0},
      {"never decoded", good + "b2 short RR \"x\" g5 esa\n", "@:3:1: warning: " + twice,
       "@:3:1: error: " + twice + one, 0},
      {"table text", "07 s\"r RR \"x\" g5 esa\n", "@:1:5: warning: " + quote,
       "@:1:5: error: " + quote + one, 0},
      {"no instruction", "", "@: warning: " + no_rows, "@: error: " + no_rows + one, 0},
      // Errors that no option changes, and carry no name.
      {"unknown cpu", "01 a F \"x\" z10 esa\n",
       "@:1:12: error: unknown processor model 'z10'\n" + one,
       "@:1:12: error: unknown processor model 'z10'\n" + one, 1},
      {"unknown modes", good + "01 a F \"x\" g5 esax\n",
       "@:3:15: error: unknown mode 'esax'; did you mean 'esa'?\n" + one,
       "@:3:15: error: unknown mode 'esax'; did you mean 'esa'?\n" + one, 1},
  };
  for (const severity_case &c : cases) {
    writePath(list, c.input);
    program_run run = build({"-fno-caret-diagnostics", "-o", utf8(table), utf8(list)});
    EXPECT_EQ(run.err, located(c.plain, utf8(list), utf8(table))) << c.kind;
    EXPECT_EQ(run.status, c.status) << c.kind;
    run = build({"--strict", "-fno-caret-diagnostics", "-o", utf8(table), utf8(list)});
    EXPECT_EQ(run.err, located(c.strict, utf8(list), utf8(table))) << c.kind;
    EXPECT_EQ(run.status, 1) << c.kind;
  }
}

// The control bytes of a list and of the paths are written as C escapes, so
// that every message is one line and none can move the cursor.
TEST_F(Build, ControlBytesInMessagesAreEscaped) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names cannot hold control characters";
#endif
  list = dir / "li\rst\x1b\n.txt";
  const std::string shown_list = utf8(dir) + "/li\\rst\\x1b\\n.txt";
  program_run run = build("07 \x1b[2J E \"\a\" g5 esa\n07 x\r\n\x7f\x1b\x0e\f\v\b\t|\n" + good);
  // In the source lines too, and the carets stay under what they mark.
  EXPECT_EQ(run.err, shown_list + ":1:4: warning: mnemonic '\\x1b[2J' holds '\\x1b', which a C string "
                                  "cannot hold as it is [-Wc-string]\n"
                                  "    1 | 07 \\x1b[2J E \"\\a\" g5 esa\n"
                                  "      |    ^~~~\n" +
                         shown_list + ":2:6: error: line skipped: no format after the mnemonic "
                                      "[-Wskipped-line]\n"
                                      "    2 | 07 x\\r\n"
                                      "      |       ^\n" +
                         shown_list + ":3:9: error: line skipped: no opening quote of the "
                                      "description [-Wskipped-line]\n"
                                      "    3 | \\x7f\\x1b\\x0e\\f\\v\\b      |\n"
                                      "      |                          ^\n" +
                         utf8(table) + ": error: not written: 2 errors, 1 warning\n");
  EXPECT_EQ(run.status, 1);

  writePath(list, good);
  fs::path nowhere = dir / "no\r\nwhere" / "table.inc";
  run = build({"-o", utf8(nowhere), utf8(list)});
  EXPECT_EQ(run.err, utf8(dir) + "/no\\r\\nwhere/table.inc: error: Couldn't write table: No such file "
                                 "or directory\n");

  run = build({"-o", utf8(table), utf8(list), "\x1b]0;x\a"});
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
            "tablemason-build: more than one list: \\x1b]0;x\\a\n");
}

// Random lists of rows that overlap (short opcodes, "?", zero extensions,
// branch patterns, repeated lines, random modes and processors): the warnings
// are exactly those of the rule written out in tests/oracle/never_decoded.hpp.
TEST_F(Build, NeverDecodedRowsOfRandomOverlappingLists) {
  static const char *const mnemonics[] = {"a", "b", "c", "j*4", "j*8", "b*4r"};
  std::mt19937 random(17);
  int warned = 0;
  for (int round = 0; round < 262; ++round) {
    // Then: many shapes of one opcode value, "0" and "?" alone, of up to 9
    // nibbles and then of up to 15; the last two rounds have more than a
    // thousand of them, and more than six thousand.
    const bool many_shapes = round >= 150 && (round < 200 || round >= 260);
    const bool long_shapes = many_shapes && round >= 175;
    // Then: opcodes of f nibbles whose keys wrap past 2^64, with shorter and
    // "?" forms of them that may take them from far before.
    const bool wrapping = round >= 200 && round < 260;
    const std::string nibbles = many_shapes ? "0?" : wrapping ? "fff?a0" : "00??4a7";
    struct line_plan {
      std::string opcode, mnemonic;
      int cpu_level, modes;
    };
    std::vector<line_plan> plans;
    std::vector<oracle::listed_row> rows;
    std::string input;
    const int lines = round == 260   ? 1100
                      : round == 261 ? 6400
                      : many_shapes  ? 80 + static_cast<int>(random() % 40)
                                    : 2 + static_cast<int>(random() % 24);
    for (long line = 1; line <= lines; ++line) {
      line_plan plan;
      if (!plans.empty() && random() % 6 == 0) {
        plan = plans[random() % plans.size()];
      } else {
        if (wrapping && random() % 3 != 0) plan.opcode = std::string(13 - random() % 3, 'f');
        for (size_t n = 1 + random() % (long_shapes ? 15 : many_shapes ? 9 : wrapping ? 2 : 4); n > 0;
             --n)
          plan.opcode += nibbles[random() % nibbles.size()];
        plan.mnemonic = mnemonics[random() % (many_shapes ? 3 : 6)];
        plan.cpu_level = many_shapes ? 0 : static_cast<int>(random() % (wrapping ? 6 : 3));
        plan.modes = static_cast<int>(1 + random() % 3);
      }
      // A pattern's mask goes within the opcode or just after it.
      size_t at = plan.mnemonic.find('*');
      if (at != std::string::npos && plan.opcode.size() < (plan.mnemonic[at + 1] - '0') / 4u)
        plan.opcode += "?";
      plans.push_back(plan);
      input += plan.opcode + " " + plan.mnemonic + " RR \"x\" " +
               oracle::cpu_names[plan.cpu_level] + " " + oracle::mode_lists[plan.modes] + "\n";
      if (at == std::string::npos) {
        rows.push_back({plan.opcode, plan.mnemonic, plan.cpu_level, plan.modes, line});
        continue;
      }
      oracle::appendConditionRows(rows, plan.opcode,
                                  static_cast<size_t>(plan.mnemonic[at + 1] - '0') / 4,
                                  plan.mnemonic.substr(0, at), plan.mnemonic.substr(at + 2),
                                  plan.cpu_level, plan.modes, line);
    }
    std::string expected;
    for (const oracle::never_decoded &found : oracle::neverDecoded(rows)) {
      expected += "@:" + std::to_string(rows[found.row].line) + ":1: warning: " +
                  oracle::neverDecodedText(rows, found) + "\n@:" +
                  std::to_string(rows[found.first].line) + ":1: note: " +
                  oracle::neverDecodedNote(rows, found) + "\n";
      ++warned;
    }
    writePath(list, input);
    // All rows share one format, whatever their layout: that is for the
    // test of layouts below.
    program_run run = build({"-fno-caret-diagnostics", "-Wno-mask-layout", "-Wno-opcode-length",
                             "-o", utf8(table), utf8(list)});
    ASSERT_EQ(run.err, located(expected, utf8(list))) << input;
    ASSERT_EQ(run.status, 0);
  }
  // The lists are made to overlap often.
  EXPECT_GT(warned, 300);
}

// The log gives each warning its name, its place at the line's opcode, and
// the note at the row that set the layout as its related location.
TEST_F(Build, LayoutWarningsInTheSarifLog) {
  fs::path log = dir / "log.sarif";
  writePath(list, line("a7?4", "brc", "RI_c") + "  " + line("a7?4", "j*8", "RI_c") +
                      line("1a00b2", "ar", "RR"));
  program_run run = build({"--sarif=" + utf8(log), "-o", utf8(table), utf8(list)});
  EXPECT_EQ(run.status, 0);
  std::string text = readFile(log);
  size_t start = text.find("\"results\": [\n"), end = text.rfind("]\n  }]");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The list's URI, which is the list's path as a URI, as "@".
  std::string results = text.substr(start, end - start);
  const std::string uri = "{\"uri\":\"@\"}";
  for (size_t at = results.find("{\"uri\":\""); at != std::string::npos;
       at = results.find("{\"uri\":\"", at + 1)) {
    size_t from = at + 8;
    results.replace(from, results.find('"', from) - from, "@");
  }
  EXPECT_EQ(results,
            "\"results\": [\n"
            "    {\"ruleId\":\"mask-layout\",\"level\":\"warning\",\"message\":{\"text\":\"a7?4 j*8 "
            "cannot share the mask of format RI_c: its rows have opcode nibbles 1-4, and a7?4 brc has "
            "1, 2 and 4\"},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":" + uri +
            ",\"region\":{\"startLine\":2,\"startColumn\":3,\"endColumn\":7}}}],\"relatedLocations\":"
            "[{\"physicalLocation\":{\"artifactLocation\":" + uri +
            ",\"region\":{\"startLine\":1,\"startColumn\":1,\"endColumn\":5}},\"id\":1,\"message\":"
            "{\"text\":\"a7?4 brc sets the layout of RI_c\"}}]},\n"
            "    {\"ruleId\":\"opcode-length\",\"level\":\"warning\",\"message\":{\"text\":\"opcode "
            "1a00b2 has 6 nibbles, but an instruction whose first byte is 1a is 2 bytes long\"},"
            "\"locations\":[{\"physicalLocation\":{\"artifactLocation\":" + uri +
            ",\"region\":{\"startLine\":3,\"startColumn\":1,\"endColumn\":7}}}]}");
}

// Random lists of formats whose rows agree in layout as often as not
// (lengths, "?", patterns that write a nibble in or after the opcode, lines
// that are skipped): the warnings are exactly those of the rule written out
// in tests/oracle/mask_layout.hpp. Lists of a few formats, and longer ones
// that move among many, with names of every length, so that a row comes
// back to a format last seen many formats before.
TEST_F(Build, MaskLayoutsOfRandomLists) {
  static const char *const first_bytes[] = {"07", "47", "c0", "a7", "?7", "0?", "4", "b2"};
  static const char *const mnemonics[] = {"a", "b", "j*8", "b*8r", "j*12", "j*6"};
  std::vector<std::string> many_formats;
  for (int i = 0; i < 40; ++i)
    many_formats.push_back(std::string(1 + i % 13, "ABCDEFGHIJ"[i % 10]) + std::to_string(i));
  struct list_kind {
    std::vector<std::string> formats;
    long most_lines;
  };
  const list_kind kinds[] = {{{"A", "B", "C"}, 31}, {many_formats, 400}};
  std::mt19937 random(23);
  int warned = 0;
  for (const list_kind &kind : kinds) {
    for (int round = 0; round < 200; ++round) {
      std::vector<oracle::layout_line> lines;
      std::string input;
      const long count = 2 + static_cast<long>(random() % (kind.most_lines - 1));
      for (long number = 1; number <= count; ++number) {
        oracle::layout_line line;
        line.line = number;
        line.column = 1;
        line.opcode = first_bytes[random() % 8];
        for (size_t n = random() % 11; n > 0; --n) line.opcode += "0?1"[random() % 3];
        line.mnemonic = mnemonics[random() % 6] + std::string(1, "xyz"[random() % 3]);
        line.format = kind.formats[random() % kind.formats.size()];
        input += line.opcode + " " + line.mnemonic + " " + line.format + " \"x\" g5 esa,zarch\n";
        size_t at = line.mnemonic.find('*');
        if (at == std::string::npos) {
          line.rows.push_back({line.opcode, line.mnemonic, 0, 3, number});
        } else {
          size_t end = line.mnemonic.find_first_not_of("0123456789", at + 1);
          size_t bits = std::stoul(line.mnemonic.substr(at + 1, end - at - 1));
          // Skipped, with no rows: off a nibble boundary, or past the opcode.
          if (bits % 4 == 0 && bits / 4 <= line.opcode.size())
            oracle::appendConditionRows(line.rows, line.opcode, bits / 4,
                                        line.mnemonic.substr(0, at), line.mnemonic.substr(end), 0,
                                        3, number);
        }
        lines.push_back(line);
      }
      // Each line's warnings, in the order of the lines.
      std::string expected;
      for (const oracle::layout_warning &found : oracle::layoutWarnings(lines)) {
        const int at = static_cast<int>(found.line);
        expected += found.first_line == 0 ? lengthWarning(at, found.text)
                                          : layoutWarning(at, found.text,
                                                          static_cast<int>(found.first_line),
                                                          found.note);
        ++warned;
      }
      writePath(list, input);
      program_run run = build({"-fno-caret-diagnostics", "-Wno-never-decoded", "-Wno-skipped-line",
                               "-Wno-empty-list", "-o", utf8(table), utf8(list)});
      ASSERT_EQ(run.err, located(expected, utf8(list), utf8(table))) << input;
      ASSERT_EQ(run.status, 0);
    }
  }
  // The lists are made to break their formats' layouts often.
  EXPECT_GT(warned, 500);
}

TEST_F(Build, ReadErrorNamesTheList) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows cannot open a directory as a file";
#endif
  program_run run = build({"-o", utf8(table), utf8(dir)});
  EXPECT_EQ(run.err, utf8(dir) + ": error: Couldn't read input: Is a directory\n" + utf8(table) +
                         ": error: not written: 1 error, 0 warnings\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(table));
}

// Blanks and letters beyond ASCII in every part of both paths, and a table
// replaced that was there before.
TEST_F(Build, PathsWithSpacesAndNonAsciiLetters) {
  fs::path other = dir / fs::u8path(u8"r\u00e9pertoire avec espaces");
  fs::create_directory(other);
  list = other / fs::u8path(u8"liste \u00e9\u00fc.txt");
  table = other / fs::u8path(u8"table \u00fc.inc");
  writePath(table, "previous");
  writePath(list, "07 bad\n" + good);
  program_run run = build({"-Wno-error=skipped-line", "-fno-caret-diagnostics", "-o", utf8(table),
                           utf8(list)});
  EXPECT_EQ(run.err,
            utf8(list) + ":1:7: warning: line skipped: no format after the mnemonic [-Wskipped-line]\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(table), tableOf(good));
  EXPECT_EQ(entriesOf(other), (std::set<std::string>{utf8(list.filename()), utf8(table.filename())}));
}

TEST_F(Build, SixteenRunsAtOnceOnOneTable) {
  std::string many;
  for (int i = 0; i < 2000; ++i) many += std::to_string(1000 + i) + " r RR \"x\" g5 esa\n";
  writePath(list, many);
  writePath(table, "previous");
  std::vector<program_run> runs(16);
  std::vector<std::thread> threads;
  for (program_run &run : runs)
    threads.emplace_back([&] { run = build({"-o", utf8(table), utf8(list)}); });
  for (std::thread &thread : threads) thread.join();
  for (const program_run &run : runs) {
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
  EXPECT_EQ(readFile(table), tableOf(many));
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "table.inc"}));
}

TEST_F(Build, UsageErrorsTouchNothing) {
  const std::string usage = "usage: tablemason-build [OPTION...] -o TABLE LIST\n";
  writePath(list, good);
  const std::string t = utf8(table), l = utf8(list);
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } wrong[] = {
      {{}, "no table file (-o TABLE)"},
      {{"-o"}, "-o needs a file"},
      {{"-o", t}, "no instruction list"},
      {{l}, "no table file (-o TABLE)"},
      {{"--bogus", "-o", t, l}, "unknown option --bogus"},
      {{"-o", t, l, l}, "more than one list: " + l},
      {{"-o", t, "-o", t, l}, "more than one -o"},
      {{"-o", "", l}, "no table file (-o TABLE)"},
      {{"-o", t, ""}, "no instruction list"},
      // "-" does not stand for standard input.
      {{"-", "-o", t, l}, "unknown option -"},
      // The first wrong argument ends the run, before a later --version.
      {{"-o", t, l, "-x", "--version"}, "unknown option -x"},
      // After "--" every argument is a list.
      {{"-o", t, "--", l, "-o"}, "more than one list: -o"},
      // Values missing, or given where none is taken; prefixes that fit two.
      {{l, "--output"}, "--output needs a value"},
      {{l, "-o", t, "--sarif"}, "--sarif needs a value"},
      {{l, "-o", t, "--color"}, "--color needs a value"},
      {{l, "-o", t, "--strict=yes"}, "--strict takes no value"},
      {{l, "-o", t, "--s"}, "option --s is ambiguous; it may be --sarif --strict"},
      {{l, "-o", t, "--ver=1"}, "--version takes no value"},
      {{l, "-o", t, "--outputs=x"}, "unknown option --outputs=x"},
      {{l, "-o", t, "--color=sometimes"}, "--color takes auto, always or never, not sometimes"},
      {{l, "-o", t, "-fmax-errors=x"}, "-fmax-errors needs a number: x"},
      {{l, "-o", t, "-fmax-errors="}, "-fmax-errors needs a number: "},
      {{l, "-o", t, "-Wnever-decode"},
       "unknown warning option -Wnever-decode; the warnings are cut-field opcode-digit c-string "
       "c-name empty-list trailing-text long-line nul-byte never-decoded mask-layout opcode-length "
       "skipped-line"},
      {{l, "-o", t, "-Werror=bogus"},
       "unknown warning option -Werror=bogus; the warnings are cut-field opcode-digit c-string "
       "c-name empty-list trailing-text long-line nul-byte never-decoded mask-layout opcode-length "
       "skipped-line"},
  };
  for (const auto &c : wrong) {
    program_run run = build(c.args);
    EXPECT_EQ(run.err, "tablemason-build: " + c.problem + "\n" + usage)
        << testing::PrintToString(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(entries(), std::set<std::string>{"list.txt"});

  // Options may follow the list, in every GNU form.
  const std::vector<std::vector<std::string>> forms = {
      {l, "-o", t},          {"-o" + t, l},         {"--output", t, l},
      {"--output=" + t, l},  {"--out=" + t, l},     {"--o", t, "--str", l},
      {"--sarif=-", "-o", t, l}, {"--sa", "-", "-o", t, l}, {"--color", "never", "-o", t, l},
      {"--col=always", "-o", t, "--", l}, {"-fmax-errors=0", "-w", "-o", t, l},
  };
  for (const std::vector<std::string> &args : forms) {
    fs::remove(table);
    program_run run = build(args);
    EXPECT_EQ(run.status, 0) << testing::PrintToString(args);
    EXPECT_EQ(run.err, "") << testing::PrintToString(args);
    EXPECT_EQ(readFile(table), tableOf(good)) << testing::PrintToString(args);
  }
}

TEST_F(Build, VersionAndHelp) {
  program_run run = build(std::vector<std::string>{"--version"});
  EXPECT_EQ(run.out, "tablemason-build " TABLEMASON_VERSION "\n");
  EXPECT_EQ(run.status, 0);
  // Nothing after it is looked at.
  run = build({"--version", "--bogus", "-o"});
  EXPECT_EQ(run.out, "tablemason-build " TABLEMASON_VERSION "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  run = build(std::vector<std::string>{"--help"});
  EXPECT_EQ(run.out,
            "usage: tablemason-build [OPTION...] -o TABLE LIST\n"
            "\n"
            "Writes the opcode table that tablemason makes of the instruction list LIST\n"
            "to the file TABLE; tablemason-build(1) says what it does with that file.\n"
            "Messages are located as LIST:LINE:COL:, say whether they are an error, a\n"
            "warning or a note, and show the line with a caret under the place.\n"
            "\n"
            "  -o TABLE, --output=TABLE  the table file to write, or - for standard output\n"
            "  -Wno-NAME                 turn the warning NAME off (-WNAME turns it on)\n"
            "  -Werror[=NAME]            make every warning, or the warning NAME, an error\n"
            "  -Wno-error=NAME           make the warning NAME only a warning\n"
            "  -w                        show no warning that is not an error\n"
            "  --strict                  the same as -Werror\n"
            "  -fmax-errors=N            stop after N errors (0: no limit)\n"
            "  -fno-caret-diagnostics    one line for each message: no source line and caret\n"
            "  --color=WHEN              colour messages: auto (on a terminal), always, never\n"
            "  --sarif=FILE              also write the messages to FILE as SARIF 2.1.0\n"
            "  --help                    show this help and exit\n"
            "  --version                 show the version and exit\n"
            "\n"
            "Long options may be shortened to a unique prefix; their values follow as\n"
            "--option=VALUE or as the next argument. The last of two options wins.\n"
            "\n"
            "Warnings, on by default unless said; an error by default where said:\n"
            "  -Wcut-field           a token of more than 15 characters is cut\n"
            "  -Wopcode-digit        an opcode holds a character that is no nibble\n"
            "  -Wc-string            a mnemonic that a C string cannot hold, or a trigraph\n"
            "  -Wc-name              a format that is no C name\n"
            "  -Wempty-list          a list without instructions\n"
            "  -Wtrailing-text       text after the modes, which is ignored\n"
            "  -Wlong-line           a line of more than 255 bytes, read in pieces\n"
            "  -Wnul-byte            a NUL byte, which ends its line\n"
            "  -Wnever-decoded       a row that an earlier row hides\n"
            "  -Wmask-layout         a row that its format's one mask cannot match\n"
            "  -Wopcode-length       an opcode longer than its instruction\n"
            "  -Wskipped-line        a line or a pattern left out of the table (an error)\n"
            "\n"
            "Exit status: 0 when TABLE holds the table, 1 on a failure, 2 on a usage error.\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// After "--", a list whose name begins with "-", "-" itself included, is read
// as the file it names.
TEST_F(Build, ListAfterDoubleDashMayBeginWithADash) {
  struct working_directory {
    fs::path before = fs::current_path();
    ~working_directory() { fs::current_path(before); }
  } restored;
  fs::current_path(dir);
  for (const char *name : {"-list.txt", "-"}) {
    writePath(dir / name, good);
    program_run run = build({"-o", "table.inc", "--", name});
    EXPECT_EQ(run.err, "") << name;
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(readFile(table), tableOf(good)) << name;
    EXPECT_EQ(entries(), (std::set<std::string>{name, "table.inc"}));
    fs::remove(dir / name);
    fs::remove(table);
  }
}

// However TABLE spells the list's path, the list stays as it is.
TEST_F(Build, TheListIsNeverOverwritten) {
  writePath(list, good);
  fs::create_directory(dir / "sub");
  std::vector<fs::path> spellings = {list, dir / "." / "list.txt", dir / "sub" / ".." / "list.txt"};
  std::error_code error;
  fs::create_symlink("list.txt", dir / "link.txt", error);
  if (!error) spellings.push_back(dir / "link.txt");
  fs::create_hard_link(list, dir / "hard.txt", error);
  if (!error) spellings.push_back(dir / "hard.txt");
  std::set<std::string> before = entries();
  // The SARIF log is written by the table's rules, so it is refused too.
  for (const fs::path &spelling : spellings)
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-o", utf8(spelling), utf8(list)},
          {"--sarif", utf8(spelling), "-o", utf8(table), utf8(list)}}) {
      program_run run = build(args);
      EXPECT_EQ(run.err, utf8(list) + ": error: refusing to overwrite the instruction list\n")
          << args[0] << " " << spelling;
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(readFile(list), good);
      EXPECT_EQ(entries(), before);
    }
}

TEST_F(Build, DashIsStandardOutput) {
  writePath(list, good);
  program_run run = build({"-o", "-", utf8(list)});
  EXPECT_EQ(run.out, tableOf(good));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(entries(), std::set<std::string>{"list.txt"});
}

#ifdef _WIN32
// Standard output open on the list, appended to or written from its start,
// and by a hard link, is refused and leaves the list as it was.
TEST_F(Build, StandardOutputThatIsTheListIsRefused) {
  writePath(list, good);
  fs::create_hard_link(list, dir / "hard.txt");
  for (const fs::path &output : {list, dir / "hard.txt"}) {
    for (bool append : {true, false}) {
      program_run run =
          runCommandInto(TABLEMASON_BUILD_EXE, {"-o", "-", utf8(list)}, utf8(output), append);
      EXPECT_EQ(run.err, utf8(list) + ": error: refusing to overwrite the instruction list\n")
          << utf8(output) << (append ? " appended to" : " written");
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(readFile(list), good);
    }
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "hard.txt"}));
}
#endif

// Names up to the system's limit, also where the hidden temporary name could
// not have all of it; the last one would be cut inside a character.
TEST_F(Build, LongTableNames) {
#ifdef _WIN32
  // Within the path limit of 260 there, with the directory and the
  // temporary name's ten more characters.
  const std::vector<std::string> names = {std::string(200, 'n')};
#else
  std::string accents;
  for (int i = 0; i < 127; ++i) accents += u8"\u00e9";
  const std::vector<std::string> names = {std::string(247, 'n'), std::string(248, 'n'),
                                          std::string(255, 'n'), accents + "x"};
#endif
  for (const std::string &name : names) {
    table = dir / fs::u8path(name);
    EXPECT_EQ(build(good).status, 0) << name.size();
    EXPECT_EQ(readFile(table), tableOf(good));
    program_run run = build(longer);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(table), tableOf(longer));
    EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", name}));
    fs::remove(table);
  }
}

#ifndef _WIN32

fs::file_type typeOf(const fs::path &path) { return fs::symlink_status(path).type(); }

mode_t modeOf(const fs::path &path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The shell's quoting of one argument.
std::string quoted(const std::string &arg) {
  std::string text = "'";
  for (char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

TEST_F(Build, FifoWithAReaderGetsTheTable) {
  writePath(list, good);
  fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string got;
  std::thread reader([&] { got = readFile(fifo); });
  // Bounded, so that a run that reads the FIFO fails instead of waiting for
  // ever; a writer of the test's own then lets the reader go.
  program_run run =
      runCommand("/usr/bin/timeout", {"60", TABLEMASON_BUILD_EXE, "-o", utf8(fifo), utf8(list)});
  int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) close(release);
  reader.join();
  EXPECT_EQ(got, tableOf(good));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(typeOf(fifo), fs::file_type::fifo);
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "fifo"}));
}

// Standard output as a file and as a pipe, reached as /dev/stdout is: the
// table goes to it and the link stays. A pipe is never read for a
// comparison, which would wait for ever. The link is the test's own, so that
// a run that replaces it harms nothing else.
TEST_F(Build, StandardOutputAsTable) {
  writePath(list, good);
  const fs::path stdout_link = dir / "stdout";
  fs::create_symlink("/proc/self/fd/1", stdout_link);
  program_run run = build({"-o", utf8(stdout_link), utf8(list)});
  EXPECT_EQ(run.out, tableOf(good));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(typeOf(stdout_link), fs::file_type::symlink);

  for (const std::string &table_arg : {utf8(stdout_link), "-"s}) {
    std::string command = "timeout 60 " + quoted(TABLEMASON_BUILD_EXE) + " -o " +
                          quoted(table_arg) + " " + quoted(utf8(list)) + " 2>&1 </dev/null";
    std::FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string got;
    char bytes[4096];
    for (size_t count; (count = std::fread(bytes, 1, sizeof bytes, pipe)) > 0;)
      got.append(bytes, count);
    EXPECT_EQ(pclose(pipe), 0) << table_arg;
    EXPECT_EQ(got, tableOf(good)) << table_arg;
  }
  EXPECT_EQ(typeOf(stdout_link), fs::file_type::symlink);
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "stdout"}));
}

// A shell script run with the program as $0 and `args` after it, in `where`.
program_run runScript(const fs::path &where, const std::string &script,
                      const std::vector<std::string> &args) {
  std::vector<std::string> all = {"-c", "cd " + quoted(utf8(where)) + " && " + script,
                                  TABLEMASON_BUILD_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return runCommand("/bin/sh", all);
}

// Standard output open on the list, however it was opened and however the
// table names it, is refused and leaves the list as it was; one that the
// shell emptied stays empty.
TEST_F(Build, StandardOutputThatIsTheListIsRefused) {
  struct output_case {
    const char *redirection;
    const char *table;
    bool emptied;
  };
  const output_case cases[] = {
      {">>list.txt", "-", false},
      {"1<>list.txt", "-", false},
      {">list.txt", "-", true},
      {">>hard.txt", "-", false},
      {"1<>hard.txt", "-", false},
      {">>list.txt", "/dev/stdout", false},
      {">>list.txt", "/dev/fd/1", false},
      {"1<>list.txt", "/proc/self/fd/1", false},
      {">>hard.txt", "/proc/self/fd/1", false},
  };
  for (const output_case &c : cases) {
    writePath(list, good);
    fs::remove(dir / "hard.txt");
    fs::create_hard_link(list, dir / "hard.txt");
    program_run run = runScript(dir, "exec \"$0\" -o \"$1\" list.txt "s + c.redirection, {c.table});
    std::string shown = c.redirection + " "s + c.table;
    EXPECT_EQ(run.err, "list.txt: error: refusing to overwrite the instruction list\n") << shown;
    EXPECT_EQ(run.status, 1) << shown;
    EXPECT_EQ(readFile(list), c.emptied ? "" : good) << shown;
    EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "hard.txt"})) << shown;
  }
}

// A table that only a link of open files reaches, as /dev/stdout does, is
// written through that link and at the end of its file, as standard output
// is: nothing is made by the name that the link shows, which for a removed
// file is no name at all.
TEST_F(Build, StandardOutputReachedThroughItsLink) {
  writePath(list, good);
  const std::string table_text = tableOf(good);
  struct link_case {
    const char *name;
    const char *script;
    std::string out;
    std::set<std::string> left;
  };
  const link_case cases[] = {
      {"removed file",
       "exec 3>gone.inc 4<gone.inc && rm gone.inc && \"$0\" -o /dev/stdout list.txt >&3 && "
       "exec cat <&4",
       table_text,
       {"list.txt"}},
      {"removed file through /dev/fd",
       "exec 3>gone.inc 4<gone.inc && rm gone.inc && \"$0\" -o /dev/fd/3 list.txt && "
       "exec cat <&4",
       table_text,
       {"list.txt"}},
      {"appended log",
       "echo earlier >log && \"$0\" -o /dev/stdout list.txt >>log && exec cat log",
       "earlier\n" + table_text,
       {"list.txt", "log"}},
      {"log opened for reading and writing",
       "echo earlier >log && \"$0\" -o /proc/self/fd/1 list.txt 1<>log && exec cat log",
       "earlier\n" + table_text,
       {"list.txt", "log"}},
  };
  for (const link_case &c : cases) {
    program_run run = runScript(dir, c.script, {});
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(entries(), c.left) << c.name;
    fs::remove(dir / "log");
  }
}

// Nodes of the null and the full device, made in the test's directory: the
// table goes into each, a failed write there is reported as any other, and
// each stays the device it was.
TEST_F(Build, DeviceNodesStayDevices) {
  writePath(list, good);
  struct device_case {
    const char *name;
    unsigned minor;
    const char *err;  // after the node's path
    int status;
  };
  const device_case cases[] = {
      {"null", 3, nullptr, 0},
      {"full", 7, ": error: Couldn't write table: No space left on device\n", 1},
  };
  for (const device_case &c : cases) {
    fs::path device = dir / c.name;
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, c.minor)) != 0)
      GTEST_SKIP() << "mknod needs root: " << std::strerror(errno);
    program_run run = build({"-o", utf8(device), utf8(list)});
    EXPECT_EQ(run.err, c.err != nullptr ? utf8(device) + c.err : "");
    EXPECT_EQ(run.status, c.status);
    struct stat status {};
    ASSERT_EQ(stat(device.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << c.name;
    EXPECT_EQ(status.st_rdev, makedev(1, c.minor));
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "null", "full"}));
}

// An equal table needs nothing of its directory; a changed one does.
TEST_F(Build, ReadOnlyDirectory) {
  ASSERT_EQ(build(good).status, 0);
  std::vector<std::string> args = {"-o", utf8(table), utf8(list)};
  std::string program = TABLEMASON_BUILD_EXE;
  if (geteuid() == 0) {
    // Root may write anywhere: run as nobody.
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to run as another user";
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    program = "/usr/bin/setpriv";
  }
  fs::permissions(dir, fs::perms(0555));
  program_run run = runCommand(program, args);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);

  writePath(list, longer);
  run = runCommand(program, args);
  EXPECT_EQ(run.err, utf8(table) + ": error: Couldn't write table: Permission denied\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(table), tableOf(good));
  fs::permissions(dir, fs::perms(0755));
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "table.inc"}));
}

// The same on a full disk, a small tmpfs filled up (mounting needs root).
TEST_F(Build, FullDisk) {
  const fs::path disk = dir / "disk";
  fs::create_directory(disk);
  if (std::system(("mount -t tmpfs -o size=64k tmpfs " + quoted(utf8(disk)) + " 2>/dev/null")
                      .c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs";
  struct unmounted_at_end {
    std::string command;
    ~unmounted_at_end() { EXPECT_EQ(std::system(command.c_str()), 0) << command; }
  } mount{"umount " + quoted(utf8(disk))};
  table = disk / "table.inc";
  EXPECT_EQ(build(good).status, 0);
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  program_run run = build(good);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);

  run = build(longer);
  EXPECT_EQ(run.err, utf8(table) + ": error: Couldn't write table: No space left on device\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(table), tableOf(good));
  EXPECT_EQ(entriesOf(disk), (std::set<std::string>{"table.inc", "filler"}));
}

// A replaced table keeps its mode and, where the process may give them, its
// owner and group; a new one gets what any new file there gets.
TEST_F(Build, TableKeepsItsModeAndOwner) {
  writePath(list, good);
  for (mode_t mode : {0600, 0755, 0444, 02750}) {
    writePath(table, "previous");
    ASSERT_EQ(chmod(table.c_str(), mode), 0);
    program_run run = build({"-o", utf8(table), utf8(list)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(table), tableOf(good));
    EXPECT_EQ(modeOf(table), mode) << std::oct << mode;
    fs::remove(table);
  }
  if (geteuid() == 0) {
    writePath(table, "previous");
    ASSERT_EQ(chown(table.c_str(), 65534, 65534), 0);
    EXPECT_EQ(build(good).status, 0);
    struct stat status {};
    ASSERT_EQ(stat(table.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    fs::remove(table);
  }

  mode_t mask = umask(027);
  EXPECT_EQ(build(good).status, 0);
  EXPECT_EQ(modeOf(table), 0640u);
  fs::remove(table);
  umask(mask);
  // A default ACL replaces the umask.
  if (std::system(
          ("setfacl -d -m u::rw,g::rw,o::r " + quoted(utf8(dir)) + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "setfacl (package acl) is missing, or the file system has no ACLs";
  umask(027);
  EXPECT_EQ(build(good).status, 0);
  EXPECT_EQ(modeOf(table), 0664u);
  umask(mask);
}

// getfacl's whole account of the file, ids as numbers.
std::string aclOf(const fs::path &path) {
  std::string command = "getfacl -n " + quoted(utf8(path)) + " 2>&1";
  std::FILE *pipe = popen(command.c_str(), "r");
  std::string text;
  char bytes[4096];
  for (size_t count; pipe != nullptr && (count = std::fread(bytes, 1, sizeof bytes, pipe)) > 0;)
    text.append(bytes, count);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

// A replaced table keeps its access ACL, the named entries and the mask
// alike, so that its group bits mean what they meant; one without an ACL gets
// none from the directory's default ACL, which only a new file takes. The
// attributes that a user set are kept too.
TEST_F(Build, TableKeepsItsAclAndUserAttributes) {
  writePath(list, good);
  if (std::system(("setfacl -m u:nobody:r " + quoted(utf8(list)) + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "setfacl (package acl) is missing, or the file system has no ACLs";
  struct acl_case {
    const char *name;
    const char *on_table;  // setfacl's arguments for the old table
    const char *on_dir;    // and for its directory, or null
  };
  const acl_case cases[] = {
      {"named user and group with a mask", "-m u:nobody:rw,g:nogroup:r", nullptr},
      {"mask narrower than the group", "-m g:nogroup:rw,m::r", nullptr},
      {"named entries under a default ACL", "-m u:nobody:rw", "-d -m u:nobody:r,g::rwx"},
      {"no ACL under a default ACL", "-b", "-d -m u:nobody:rw,g::rwx"},
  };
  const std::string clear_dir = "setfacl -b -k " + quoted(utf8(dir));
  for (const acl_case &c : cases) {
    ASSERT_EQ(std::system(clear_dir.c_str()), 0);
    writePath(table, "previous");
    ASSERT_EQ(chmod(table.c_str(), 0640), 0);
    ASSERT_EQ(std::system(("setfacl "s + c.on_table + " " + quoted(utf8(table))).c_str()), 0);
    if (c.on_dir != nullptr) {
      ASSERT_EQ(std::system(("setfacl "s + c.on_dir + " " + quoted(utf8(dir))).c_str()), 0);
    }
    bool user_attribute = setxattr(table.c_str(), "user.origin", "kept", 4, 0) == 0;
    std::string before = aclOf(table);
    program_run run = build({"-o", utf8(table), utf8(list)});
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(readFile(table), tableOf(good)) << c.name;
    EXPECT_EQ(aclOf(table), before) << c.name;
    if (user_attribute) {
      char value[16] = {};
      EXPECT_EQ(getxattr(table.c_str(), "user.origin", value, sizeof value), 4) << c.name;
      EXPECT_EQ(std::string(value), "kept") << c.name;
    }
    fs::remove(table);
  }
  EXPECT_EQ(std::system(clear_dir.c_str()), 0);
}

// A table that belongs to another owner and group, replaced by a user who can
// give neither (nobody, through setpriv, when root): the mode grants nothing
// more than it did, so the set-ID bits go, and the group, now the user's own,
// gets no more than others.
TEST_F(Build, OwnerAndGroupThatCannotBeGivenGrantNothingMore) {
  if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  writePath(list, good);
  fs::permissions(dir, fs::perms(0777));
  const struct {
    mode_t before, after;
  } cases[] = {{0664, 0644}, {0660, 0600}, {04755, 0755}, {02775, 0755}, {0644, 0644}};
  for (const auto &c : cases) {
    writePath(table, "previous");
    ASSERT_EQ(chmod(table.c_str(), c.before), 0);
    program_run run =
        runCommand("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        TABLEMASON_BUILD_EXE, "-o", utf8(table), utf8(list)});
    EXPECT_EQ(run.err, "") << std::oct << c.before;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(table), tableOf(good));
    struct stat status {};
    ASSERT_EQ(stat(table.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, c.after) << std::oct << c.before;
    fs::remove(table);
  }
  EXPECT_EQ(entries(), std::set<std::string>{"list.txt"});
}

// A limit on the size of files that the table does not fit in is a failed
// write, whether the limit's signal is caught or ignored: the message, the
// table as it was and nothing beside it.
TEST_F(Build, FileSizeLimitIsAFailedWrite) {
  ASSERT_EQ(build(good).status, 0);
  std::string many;
  char line[64];
  for (int i = 0; i < 40000; ++i) {
    std::snprintf(line, sizeof line, "c0%06x r%d RR \"x\" g5 esa\n", i, i);
    many += line;
  }
  fs::path large = dir / "large.txt";
  writePath(large, many);
  for (const char *limit : {"ulimit -f 1024", "trap '' XFSZ && ulimit -f 1024"}) {
    program_run run = runScript(dir, limit + " && exec \"$0\" -o table.inc large.txt"s, {});
    EXPECT_EQ(run.err, "table.inc: error: Couldn't write table: File too large\n") << limit;
    EXPECT_EQ(run.status, 1) << limit;
    EXPECT_EQ(readFile(table), tableOf(good)) << limit;
    EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "large.txt", "table.inc"})) << limit;
  }
}

// A loop device whose blocks are the list is the list (losetup, as root).
TEST_F(Build, LoopDeviceOfTheListIsRefused) {
  std::string padded = good;
  while (padded.size() < 65536) padded += "# a comment to give the device some blocks\n";
  writePath(list, padded);
  std::string command = "losetup --find --show " + quoted(utf8(list)) + " 2>/dev/null";
  std::FILE *pipe = popen(command.c_str(), "r");
  char device[256] = {};
  bool made = pipe != nullptr && std::fgets(device, sizeof device, pipe) != nullptr;
  if (pipe != nullptr) made = pclose(pipe) == 0 && made;
  if (!made) GTEST_SKIP() << "losetup needs root and a loop device";
  device[std::strcspn(device, "\n")] = '\0';
  struct detached_at_end {
    std::string command;
    ~detached_at_end() { EXPECT_EQ(std::system(command.c_str()), 0); }
  } loop{"losetup -d " + quoted(device)};
  program_run run = build({"-o", device, utf8(list)});
  EXPECT_EQ(run.err, utf8(list) + ": error: refusing to overwrite the instruction list\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(list), padded);
  EXPECT_EQ(entries(), std::set<std::string>{"list.txt"});
}

// The link stays and the file that it leads to gets the table, as a compiler
// writes through a link; a link to nothing yet makes that file.
TEST_F(Build, SymbolicLinksLeadToTheTable) {
  writePath(list, good);
  fs::create_directory(dir / "real");
  writePath(dir / "real" / "old.inc", "previous");
  struct link_case {
    const char *link;
    fs::path target;   // what the link holds
    const char *file;  // the file that gets the table, in dir
  };
  const link_case cases[] = {
      {"relative.inc", "real/old.inc", "real/old.inc"},
      {"absolute.inc", dir / "real" / "abs.inc", "real/abs.inc"},
      {"dangling.inc", "real/new.inc", "real/new.inc"},
      {"chain.inc", "relative.inc", "real/old.inc"},
  };
  for (const link_case &c : cases) fs::create_symlink(c.target, dir / c.link);
  for (const link_case &c : cases) {
    writePath(dir / "real" / "old.inc", "previous");
    program_run run = build({"-o", utf8(dir / c.link), utf8(list)});
    EXPECT_EQ(run.err, "") << c.link;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(typeOf(dir / c.link), fs::file_type::symlink) << c.link;
    EXPECT_EQ(fs::read_symlink(dir / c.link), c.target);
    EXPECT_EQ(readFile(dir / c.file), tableOf(good)) << c.link;
  }
  EXPECT_EQ(entriesOf(dir / "real"), (std::set<std::string>{"old.inc", "abs.inc", "new.inc"}));
}

// Killed while it writes a large table, a run leaves the table that was there
// and no file beside it, and ends as the signal ends a process.
TEST_F(Build, SignalsLeaveNoTemporaryFile) {
  std::string many;
  char line[64];
  for (int i = 0; i < 500000; ++i) {
    std::snprintf(line, sizeof line, "c0%06x r%d RR \"x\" g5 esa\n", i, i);
    many += line;
  }
  writePath(list, many);
  // SIGQUIT, SIGXFSZ and SIGXCPU dump a core by default: none here.
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                            SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF}) {
    // Each at its default action in the run, even where the tests were
    // started in the background with SIGINT and SIGQUIT ignored.
    std::signal(signal_number, SIG_DFL);
    bool caught_writing = false;
    for (int attempt = 0; attempt < 50 && !caught_writing; ++attempt) {
      fs::remove(table);
      int pid = startProgram(TABLEMASON_BUILD_EXE, {"-o", utf8(table), utf8(list)});
      // Sent as soon as the temporary file is there.
      for (bool seen = false; !seen;) {
        for (const std::string &name : entries()) seen = seen || name.rfind(".table.inc.", 0) == 0;
        if (seen) {
          kill(pid, signal_number);
        } else if (int status = 0; waitpid(pid, &status, WNOHANG) == pid) {
          pid = -1;
          break;
        }
      }
      if (pid < 0) continue;
      int status = waitForProgram(pid);
      caught_writing = status == 128 + signal_number;
      if (!caught_writing) {
        EXPECT_EQ(status, 0);
      }
      std::set<std::string> left = entries();
      EXPECT_TRUE(left == std::set<std::string>{"list.txt"} ||
                  left == (std::set<std::string>{"list.txt", "table.inc"}))
          << testing::PrintToString(left);
    }
    EXPECT_TRUE(caught_writing) << "signal " << signal_number;
  }
}

#endif

}  // namespace
