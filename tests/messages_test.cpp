// SPDX-License-Identifier: MIT
// tablemason-build's messages as a compiler writes them: each fault of a list
// with its place, its line and caret, its note and its fix; the -W options
// and their order; colour only where it helps; and a SARIF log that says
// what the text says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "run_program.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Each case in a directory of its own, as list.txt and opcodes.inc there.
class Messages : public testing::Test, protected case_directory {
 protected:
  // The base is protected, so the tests below use its `list`, `table` and `dir` by name.
  // GoogleTest makes a new fixture for each test and each parameter, but the cases that one test
  // loops over share one directory, and with it the files that an earlier case left there.
  Messages() : case_directory("tablemason-messages-", "opcodes.inc") {}

  // The run with its messages shortened.
  program_run build(const std::string &input, std::vector<std::string> options) {
    program_run run = runBuild(TABLEMASON_BUILD_EXE, input, std::move(options));
    run.err = shortened(run.err);
    return run;
  }
  // "@" for the list's path, "#" for the table's, also as the file URIs of
  // a SARIF log.
  std::string shortened(std::string text) const {
    auto uri = [](std::string path) {
      for (char &c : path) c = c == '\\' ? '/' : c;
      return "file://" + (path[0] == '/' ? path : "/" + path);
    };
    for (const auto &[path, mark] :
         {std::pair{uri(list.u8string()), "@"s}, {uri(table.u8string()), "#"s},
          {list.u8string(), "@"s}, {table.u8string(), "#"s}})
      for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
        text.replace(at, path.size(), mark);
    return text;
  }
};

// `err` is the whole of standard error after shortening, so a message too many fails as one too
// few does. `name` becomes the last part of the test's name, so it must be unique in the list and
// made of letters, digits and underscores.
struct fault_case {
  const char *name;
  std::string input;
  std::string err;
  int status;
};

void PrintTo(const fault_case &c, std::ostream *os) { *os << c.name; }

const std::string good = "b2 short RR \"x\" g5 esa\n";
const std::string not_written = "#: error: not written: 1 error, 0 warnings\n";
// A line of two pieces, each a row: 47 bc starts the second, at column 256.
const std::string first_piece = "1a ar RR \"x\" g5 esa" + std::string(236, ' ');
// The row takes 19 bytes and the padding 236, together the 255 of one piece, so 47 begins the
// second piece exactly. A change to the row's text needs a change to the padding, or the piece
// would no longer start at 47.
const std::string later_piece = first_piece + "47 bc RX \"x\" g5 esa\n";
// The same, the second piece farther than 65 535 bytes into the line: 47 bc
// at column 65 791.
const std::string far_piece =
    first_piece + std::string(257 * 255, ' ') + "47 bc RX \"x\" g5 esa\n";
// The column is the first byte past the piece, 256, with 255 blanks before the caret, and only the
// first piece is shown as the line. One warning is expected for the line, however many pieces it
// has: in far_piece 258 full pieces, 258 * 255 = 65 790 bytes, come before 47 bc.
const std::string long_line_warning =
    "@:1:256: warning: line longer than 255 bytes, read in pieces of 255 [-Wlong-line]\n"
    "    1 | " + first_piece + "\n"
    "      | " + std::string(255, ' ') + "^\n";

// The strings above must stay defined before this vector, since objects of one source file are
// initialised in the order of their definitions. In the expected text a source line starts after a
// gutter of 8 characters, so column 10 has 9 blanks between gutter and caret. The literal with
// \x01 is closed before 'dr' because a hex escape takes in all hex digits that follow, and d is
// one; the backslash between two question marks keeps trigraphs out of this file's own text.
const std::vector<fault_case> fault_cases = {
    {"MissingClosingQuote", "1a ar RR \"add g5 esa\n",
     "@:1:10: error: line skipped: no closing quote of the description [-Wskipped-line]\n"
     "    1 | 1a ar RR \"add g5 esa\n"
     "      |          ^\n" + not_written,
     1},
    {"EmptyDescription", "1a ar RR \"\" g5 esa\n",
     "@:1:10: error: line skipped: the description is empty [-Wskipped-line]\n"
     "    1 | 1a ar RR \"\" g5 esa\n"
     "      |          ^~\n" + not_written,
     1},
    {"MnemonicOf18Characters", "1a abcdefghijklmnopqr RR \"x\" g5 esa\n",
     "@:1:4: error: line skipped: the mnemonic 'abcdefghijklmnopqr' is longer than 15 "
     "characters, and its rest was read as the next field [-Wskipped-line]\n"
     "    1 | 1a abcdefghijklmnopqr RR \"x\" g5 esa\n"
     "      |    ^~~~~~~~~~~~~~~~~~\n" + not_written,
     1},
    {"MissingProcessor", "1a ar RR \"add\"\n",
     "@:1:15: error: line skipped: no processor model after the description [-Wskipped-line]\n"
     "    1 | 1a ar RR \"add\"\n"
     "      |               ^\n" + not_written,
     1},
    {"MissingModes", "1a ar RR \"add\" g5\n",
     "@:1:18: error: line skipped: no modes after the processor model [-Wskipped-line]\n"
     "    1 | 1a ar RR \"add\" g5\n"
     "      |                  ^\n" + not_written,
     1},
    {"ProcessorOneEditAway", "1b sr RR \"sub\" z9000 esa,zarch\n",
     "@:1:16: error: unknown processor model 'z9000'; did you mean 'z900'?\n"
     "    1 | 1b sr RR \"sub\" z9000 esa,zarch\n"
     "      |                ^~~~~\n"
     "      |                z900\n" + not_written,
     1},
    // z900 and z990 are as near: no guess.
    {"ProcessorEquallyNearTwo", "1b sr RR \"sub\" z90 esa\n",
     "@:1:16: error: unknown processor model 'z90'\n"
     "    1 | 1b sr RR \"sub\" z90 esa\n"
     "      |                ^~~\n" + not_written,
     1},
    {"ProcessorMissingItsDash", "1b sr RR \"sub\" z9ec esa\n",
     "@:1:16: error: unknown processor model 'z9ec'; did you mean 'z9-ec'?\n"
     "    1 | 1b sr RR \"sub\" z9ec esa\n"
     "      |                ^~~~\n"
     "      |                z9-ec\n" + not_written,
     1},
    {"ProcessorNearNothing", "1b sr RR \"sub\" q esa\n",
     "@:1:16: error: unknown processor model 'q'\n"
     "    1 | 1b sr RR \"sub\" q esa\n"
     "      |                ^\n" + not_written,
     1},
    // The caret marks the wrong word of the modes, not the whole field.
    {"ModeMissingALetter", good + "1b sr RR \"sub\" g5 esa,zarh\n",
     "@:2:23: error: unknown mode 'zarh'; did you mean 'zarch'?\n"
     "    2 | 1b sr RR \"sub\" g5 esa,zarh\n"
     "      |                       ^~~~\n"
     "      |                       zarch\n" + not_written,
     1},
    {"ModeWithTwoLettersSwapped", good + "1b sr RR \"sub\" g5 eas\n",
     "@:2:19: error: unknown mode 'eas'; did you mean 'esa'?\n"
     "    2 | 1b sr RR \"sub\" g5 eas\n"
     "      |                   ^~~\n"
     "      |                   esa\n" + not_written,
     1},
    // Tabs widen to the next multiple of 8, and a UTF-8 character is one
    // column, so the caret stays under the word; the column counts bytes.
    {"TabsAndUtf8BeforeTheFault", "1c\tmr\tRR \"m\xc3\xa9lange \xe2\x82\xac\" z9000 esa\n",
     "@:1:25: error: unknown processor model 'z9000'; did you mean 'z900'?\n"
     "    1 | 1c      mr      RR \"m\xc3\xa9lange \xe2\x82\xac\" z9000 esa\n"
     "      |                                ^~~~~\n"
     "      |                                z900\n" + not_written,
     1},
    // A control byte is shown as its escape, and the caret moves past it.
    {"ControlByteBeforeTheFault", good + "1d \x01" "dr RR \"x\" g5 esa,zarh\n",
     "@:2:4: warning: mnemonic '\\x01dr' holds '\\x01', which a C string cannot hold as it is "
     "[-Wc-string]\n"
     "    2 | 1d \\x01dr RR \"x\" g5 esa,zarh\n"
     "      |    ^~~~\n"
     "@:2:22: error: unknown mode 'zarh'; did you mean 'zarch'?\n"
     "    2 | 1d \\x01dr RR \"x\" g5 esa,zarh\n"
     "      |                         ^~~~\n"
     "      |                         zarch\n"
     "#: error: not written: 1 error, 1 warning\n",
     1},
    // Reading goes on after an unknown name.
    {"TwoUnknownProcessors", "1b sr RR \"x\" z9000 esa\n1c mr RR \"x\" z10 esa\n" + good,
     "@:1:14: error: unknown processor model 'z9000'; did you mean 'z900'?\n"
     "    1 | 1b sr RR \"x\" z9000 esa\n"
     "      |              ^~~~~\n"
     "      |              z900\n"
     "@:2:14: error: unknown processor model 'z10'\n"
     "    2 | 1c mr RR \"x\" z10 esa\n"
     "      |              ^~~\n"
     "#: error: not written: 2 errors, 0 warnings\n",
     1},
    {"NeverDecodedWithItsNote", "47 bc RX \"x\" g5 esa\n  470 nop RX_0 \"x\" g5 esa\n",
     "@:2:3: warning: 470 nop is never decoded: 47 bc comes first [-Wnever-decoded]\n"
     "    2 |   470 nop RX_0 \"x\" g5 esa\n"
     "      |   ^~~\n"
     "@:1:1: note: 47 bc comes first in the table and matches each of its instructions\n"
     "    1 | 47 bc RX \"x\" g5 esa\n"
     "      | ^~\n",
     0},
    // A row from a later piece of a long line is shown, and counted from,
    // where that piece starts.
    {"NeverDecodedNoteInALaterPiece", later_piece + "  470 nop RX_0 \"x\" g5 esa\n",
     long_line_warning +
         "@:2:3: warning: 470 nop is never decoded: 47 bc comes first [-Wnever-decoded]\n"
         "    2 |   470 nop RX_0 \"x\" g5 esa\n"
         "      |   ^~~\n"
         "@:1:256: note: 47 bc comes first in the table and matches each of its instructions\n"
         "    1 | 47 bc RX \"x\" g5 esa\n"
         "      | ^~\n",
     0},
    {"NeverDecodedNoteInAFarPiece", far_piece + "  470 nop RX_0 \"x\" g5 esa\n",
     long_line_warning +
         "@:2:3: warning: 470 nop is never decoded: 47 bc comes first [-Wnever-decoded]\n"
         "    2 |   470 nop RX_0 \"x\" g5 esa\n"
         "      |   ^~~\n"
         "@:1:65791: note: 47 bc comes first in the table and matches each of its instructions\n"
         "    1 | 47 bc RX \"x\" g5 esa\n"
         "      | ^~\n",
     0},
    {"LayoutNoteInALaterPiece", later_piece + "b202 st RX \"x\" g5 esa\n",
     long_line_warning +
         "@:2:1: warning: b202 st cannot share the mask of format RX: it has opcode nibbles 1-4, "
         "and 47 bc has 1 and 2 [-Wmask-layout]\n"
         "    2 | b202 st RX \"x\" g5 esa\n"
         "      | ^~~~\n"
         "@:1:256: note: 47 bc sets the layout of RX\n"
         "    1 | 47 bc RX \"x\" g5 esa\n"
         "      | ^~\n",
     0},
    {"PatternSkipped", good + "a7?4 j*70 RI \"x\" g5 esa\n",
     "@:2:6: error: pattern skipped: 'j*70' puts the condition mask off a nibble boundary "
     "[-Wskipped-line]\n"
     "    2 | a7?4 j*70 RI \"x\" g5 esa\n"
     "      |      ^~~~\n" + not_written,
     1},
    {"PatternMaskOutsideTheOpcode", good + "a7?4 j*64 RI \"x\" g5 esa\n",
     "@:2:6: error: pattern skipped: 'j*64' puts the condition mask outside the opcode "
     "[-Wskipped-line]\n"
     "    2 | a7?4 j*64 RI \"x\" g5 esa\n"
     "      |      ^~~~\n" + not_written,
     1},
    // What ISO C reads for a trigraph is not what the list says.
    {"Trigraphs", "07 a?\?/ RR \"x\" g5 esa\n07 sr?\?=x RR \"x\" g5 esa\n",
     "@:1:5: warning: mnemonic 'a?\?/' holds the trigraph '?\?/', which ISO C reads as '\\' "
     "[-Wc-string]\n"
     "    1 | 07 a?\?/ RR \"x\" g5 esa\n"
     "      |     ^~~\n"
     "@:2:6: warning: mnemonic 'sr?\?=x' holds the trigraph '?\?=', which ISO C reads as '#' "
     "[-Wc-string]\n"
     "    2 | 07 sr?\?=x RR \"x\" g5 esa\n"
     "      |      ^~~\n",
     0},
    // Only nine sequences are trigraphs.
    {"QuestionMarksThatAreNoTrigraph", "07 a?\?x RR \"x\" g5 esa\n07 b?\? RR \"x\" g5 esa\n", "",
     0},
};

class Faults : public Messages, public testing::WithParamInterface<fault_case> {};

TEST_P(Faults, ShowTheirPlaceLineCaretAndFix) {
  const fault_case &c = GetParam();
  program_run run = build(c.input, {});
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, "");
  // The table is there exactly when the run passes: one error keeps it from being written, while
  // warnings alone do not. Mere existence is enough to check because each parameter has its own
  // fixture and directory.
  EXPECT_EQ(fs::exists(table), c.status == 0);
}

// Names each test after its case, as in
// Lists/Faults.ShowTheirPlaceLineCaretAndFix/EmptyDescription, so that one can be picked by a
// filter. Without the function the last part would be the index, which shifts when a case is put
// in.
INSTANTIATE_TEST_SUITE_P(Lists, Faults, testing::ValuesIn(fault_cases),
                         [](const testing::TestParamInfo<fault_case> &info) {
                           return std::string(info.param.name);
                         });

// One list with a message of each kind the options act on.
const std::string mixed = "1a abcdefghijklmnopq \"x\" g5 esa\n47 bc RX \"x\" g5 esa\n"
                          "470 nop RX_0 \"x\" g5 esa\n07 s\"r RR \"x\" g5 esa\n"
                          "1a ar RR \"x g5 esa\n";
// The mnemonic on the first line of `mixed` has 17 characters, and no format follows it: 15 stay
// as the mnemonic and 'pq' is read as the format, so the row is whole and gets only this warning.
// These strings begin after the severity, so that a case can join them to 'warning: ' or 'error:
// '.
const std::string cut = "field 'abcdefghijklmnopq' is cut after 15 characters [-Wcut-field]\n";
const std::string quote =
    "mnemonic 's\"r' holds '\"', which a C string cannot hold as it is [-Wc-string]\n";
const std::string skipped =
    "line skipped: no closing quote of the description [-Wskipped-line]\n";
const std::string nop = "470 nop is never decoded: 47 bc comes first [-Wnever-decoded]\n"
                        "@:2:1: note: 47 bc comes first in the table and matches each of its "
                        "instructions\n";

// Opcodes of 15 characters, cut or not, beside other typos: an opcode of a
// full field is no typo by itself, text after the modes is, and what follows
// a cut mode list is its rest, said as such unless cut fields are not warned
// of.
TEST_F(Messages, FullOpcodesAndCutModesSayWhatTheyHold) {
  // Each opcode has 15 characters, a full field. The modes of the third line have 19: the first
  // 15, 'esa,esa,esa,esa', are kept and ',esa' is left over. The field starts at column 29, so its
  // rest is at 29 + 15 = 44, the place expected once cut-field is off.
  const std::string list = "0000000000000a7 a RR \"x\" g5 esa\n"
                           "00000000000?0a6 b RX \"x\" g5 esa junk\n"
                           "0000000000000a5 c RS \"x\" g5 esa,esa,esa,esa,esa\n";
  const std::string junk = "@:2:33: warning: text after the modes is ignored: junk [-Wtrailing-text]\n";
  const struct {
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {{}, junk + "@:3:29: warning: field 'esa,esa,esa,esa,esa' is cut after 15 characters "
                  "[-Wcut-field]\n"},
      {{"-Wno-cut-field"},
       junk + "@:3:44: warning: text after the modes is ignored: ,esa [-Wtrailing-text]\n"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> options = c.options;
    // At 15 nibbles the opcodes are longer than the longest instruction, which has 6 bytes or 12
    // nibbles, so opcode-length would add its own warnings to the expected text.
    options.insert(options.end(), {"-Wno-opcode-length", "-fno-caret-diagnostics"});
    program_run run = build(list, options);
    EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.options);
    EXPECT_EQ(run.status, 0) << testing::PrintToString(c.options);
  }
}

TEST_F(Messages, OptionsInGccsMeaningAndOrder) {
  const struct {
    // Taken from left to right: '-Werror -Wno-error=cut-field' leaves the cut field a warning, so
    // 3 errors and 1 warning, while the other order gives 4 errors. A plain -Wno-error also lowers
    // skipped-line, which is an error by default, and the run then passes.
    std::vector<std::string> options;
    std::string err;
    int status;
  } cases[] = {
      {{},
       "@:1:4: warning: " + cut + "@:4:5: warning: " + quote + "@:5:10: error: " + skipped +
           "@:3:1: warning: " + nop + "#: error: not written: 1 error, 3 warnings\n",
       1},
      {{"-Wno-never-decoded"},
       "@:1:4: warning: " + cut + "@:4:5: warning: " + quote + "@:5:10: error: " + skipped +
           "#: error: not written: 1 error, 2 warnings\n",
       1},
      {{"-Werror=c-string"},
       "@:1:4: warning: " + cut + "@:4:5: error: " + quote + "@:5:10: error: " + skipped +
           "@:3:1: warning: " + nop + "#: error: not written: 2 errors, 2 warnings\n",
       1},
      // Today's lenient behaviour: the line is left out and the run passes.
      {{"-Wno-error=skipped-line"},
       "@:1:4: warning: " + cut + "@:4:5: warning: " + quote + "@:5:10: warning: " + skipped +
           "@:3:1: warning: " + nop,
       0},
      {{"-Wno-skipped-line", "-Wno-never-decoded", "-Wno-c-string", "-Wno-cut-field"}, "", 0},
      // -w silences warnings; an error stays one.
      {{"-w"}, "@:5:10: error: " + skipped + "#: error: not written: 1 error, 0 warnings\n", 1},
      {{"-w", "-Wno-error=skipped-line"}, "", 0},
      {{"-Werror", "-Wno-error=cut-field"},
       "@:1:4: warning: " + cut + "@:4:5: error: " + quote + "@:5:10: error: " + skipped +
           "@:3:1: error: " + nop + "#: error: not written: 3 errors, 1 warning\n",
       1},
      // The last of two options wins.
      {{"-Wno-error=cut-field", "-Werror"},
       "@:1:4: error: " + cut + "@:4:5: error: " + quote + "@:5:10: error: " + skipped +
           "@:3:1: error: " + nop + "#: error: not written: 4 errors, 0 warnings\n",
       1},
      {{"--strict"},
       "@:1:4: error: " + cut + "@:4:5: error: " + quote + "@:5:10: error: " + skipped +
           "@:3:1: error: " + nop + "#: error: not written: 4 errors, 0 warnings\n",
       1},
      {{"-Wcut-field", "-Wno-cut-field"},
       "@:4:5: warning: " + quote + "@:5:10: error: " + skipped + "@:3:1: warning: " + nop +
           "#: error: not written: 1 error, 2 warnings\n",
       1},
      {{"-Wno-cut-field", "-Wcut-field", "-Wno-error", "-Wno-never-decoded"},
       "@:1:4: warning: " + cut + "@:4:5: warning: " + quote + "@:5:10: warning: " + skipped, 0},
      // The first error ends the reading.
      {{"-fmax-errors=1"},
       "@:1:4: warning: " + cut + "@:4:5: warning: " + quote + "@:5:10: error: " + skipped +
           "#: error: not written: 1 error, 2 warnings\n",
       1},
  };
  for (const auto &c : cases) {
    std::vector<std::string> options = c.options;
    options.push_back("-fno-caret-diagnostics");
    program_run run = build(mixed, options);
    EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.options);
    EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.options);
  }
  // The carets are on unless turned off.
  program_run run = build("07 s\"r RR \"x\" g5 esa\n", {"-fno-caret-diagnostics", "-fcaret-diagnostics"});
  EXPECT_EQ(run.err, "@:1:5: warning: " + quote + "    1 | 07 s\"r RR \"x\" g5 esa\n      |     ^\n");
}

#ifndef _WIN32
// Colour: gcc's, on a terminal that takes it, and never in a pipe or a file
// unless asked for.
TEST_F(Messages, ColourOnlyWhereItHelps) {
  // Standard error has to be a terminal for the first half of the test, and script provides one.
  // GTEST_SKIP returns from the test, so without script the pipe and the file below are not
  // checked either.
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script (util-linux) is not installed";
  std::ofstream(list, std::ios::binary) << "07 s\"r RR \"x\" g5 esa\n1a ar RR \"x\" z9000 esa\n";
  // The same text as `plain` with the escape sequences put in, so a change to one needs the same
  // change to the other. Each colour is followed by ESC[K, as gcc does, and ended by ESC[m and
  // ESC[K: bold for the place, magenta for a warning and its option, red for an error, bold green
  // for the caret, plain green for the fix.
  const std::string coloured =
      "\033[01m\033[K@:1:5:\033[m\033[K \033[01;35m\033[Kwarning:\033[m\033[K mnemonic 's\"r' "
      "holds '\"', which a C string cannot hold as it is [\033[01;35m\033[K-Wc-string\033[m\033[K]\n"
      "    1 | 07 s\"r RR \"x\" g5 esa\n"
      "      |     \033[01;32m\033[K^\033[m\033[K\n"
      "\033[01m\033[K@:2:14:\033[m\033[K \033[01;31m\033[Kerror:\033[m\033[K unknown processor "
      "model 'z9000'; did you mean 'z900'?\n"
      "    2 | 1a ar RR \"x\" z9000 esa\n"
      "      |              \033[01;32m\033[K^~~~~\033[m\033[K\n"
      "      |              \033[32m\033[Kz900\033[m\033[K\n"
      "\033[01m\033[K#:\033[m\033[K \033[01;31m\033[Kerror:\033[m\033[K not written: 1 error, 1 "
      "warning\n";
  const std::string plain =
      "@:1:5: warning: mnemonic 's\"r' holds '\"', which a C string cannot hold as it is "
      "[-Wc-string]\n"
      "    1 | 07 s\"r RR \"x\" g5 esa\n"
      "      |     ^\n"
      "@:2:14: error: unknown processor model 'z9000'; did you mean 'z900'?\n"
      "    2 | 1a ar RR \"x\" z9000 esa\n"
      "      |              ^~~~~\n"
      "      |              z900\n"
      "#: error: not written: 1 error, 1 warning\n";
  // Standard error on a terminal, through script(1); its CR LF line ends
  // become LF.
  auto onTerminal = [&](const std::string &environment, const std::string &options) {
    // TABLEMASON_BUILD_EXE is joined to the literals around it, so it must be a string literal
    // itself. 2>&1 sends the messages to the terminal that script opened, and they come back
    // through script's own output, which is why `run.out` is read below and not `run.err`.
    std::string command = environment + " " TABLEMASON_BUILD_EXE " " + options + " -o '" +
                          table.string() + "' '" + list.string() + "' 2>&1";
    program_run run = runCommand("/usr/bin/script", {"-qec", command, "/dev/null"});
    std::string shown;
    for (char c : run.out)
      if (c != '\r') shown += c;
    return shortened(shown);
  };
  // Each environment sets or unsets both NO_COLOR and TERM, so the variables of the shell that
  // runs the tests cannot change the outcome. An empty NO_COLOR counts as none, and --color=always
  // wins over NO_COLOR and a dumb terminal together.
  const struct {
    const char *name;
    std::string environment, options, err;
  } cases[] = {
      {"terminal", "env -u NO_COLOR TERM=xterm", "", coloured},
      {"NO_COLOR", "env NO_COLOR=1 TERM=xterm", "", plain},
      {"NO_COLOR empty", "env NO_COLOR= TERM=xterm", "", coloured},
      {"TERM=dumb", "env -u NO_COLOR TERM=dumb", "", plain},
      {"--color=never", "env -u NO_COLOR TERM=xterm", "--color=never", plain},
      {"--color=always with NO_COLOR", "env NO_COLOR=1 TERM=dumb", "--color=always", coloured},
  };
  for (const auto &c : cases) EXPECT_EQ(onTerminal(c.environment, c.options), c.err) << c.name;

  // A pipe, as a build tool's log is.
  program_run run = runCommand("/usr/bin/env", {"-u", "NO_COLOR", "TERM=xterm", TABLEMASON_BUILD_EXE,
                                                "-o", table.string(), list.string()});
  // With NO_COLOR gone and TERM=xterm the environment allows colour, as the first case above
  // shows, so what turns it off here can only be the pipe.
  EXPECT_EQ(shortened(run.err), plain);
  // A file, when asked.
  fs::path log = dir / "log.txt";
  // The arguments after the script text become its $0, $1, $2 and $3: the program, the table, the
  // list and the log. So no path has to be quoted into the command.
  runCommand("/bin/sh", {"-c", "\"$0\" --color=always -o \"$1\" \"$2\" 2>\"$3\"", TABLEMASON_BUILD_EXE,
                         table.string(), list.string(), log.string()});
  EXPECT_EQ(shortened(readFile(log)), coloured);
}
#endif

// The SARIF log holds one result for each message of the text, with the same
// line, column, level and name; notes as related locations, fixes as fixes.
// tests/sarif/check.sh has the logs checked by a SARIF validator.
struct shown_place {
  long line, column;
  // `name` is the warning's name without '-W', such as 'c-string', and is empty for an error that
  // carries no option, such as an unknown processor.
  std::string level, name;
  bool operator==(const shown_place &o) const {
    return line == o.line && column == o.column && level == o.level && name == o.name;
  }
};

void PrintTo(const shown_place &p, std::ostream *os) {
  *os << p.line << ":" << p.column << " " << p.level << " " << p.name;
}

// The number that starts `text` at `at`, which is moved past it; -1 when
// there is none.
long numberAt(const std::string &text, size_t &at) {
  // With no digit at `at`, the end of the text included, `at` stays where it was. In '@:12:5:
  // error: ' a call at 2 gives 12 and moves `at` to 4, the colon.
  size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == at) return -1;
  long number = std::stol(text.substr(at, end - at));
  at = end;
  return number;
}

// The places of the text messages, one line each; a note belongs to the
// message before it.
std::vector<shown_place> textPlaces(const std::string &err, const std::string &list_text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < list_text.size(); at = end + 1) {
    end = list_text.find('\n', at);
    if (end == std::string::npos) end = list_text.size();
    lines.push_back(list_text.substr(at, end - at));
  }
  std::vector<shown_place> places;
  for (size_t at = 0, end; at < err.size(); at = end + 1) {
    end = err.find('\n', at);
    std::string message = err.substr(at, end - at);
    size_t i = 2;
    // The '#' line that says the table is not written has no place in the list and is passed over
    // here, as logPlaces passes over a result without a line.
    if (message.compare(0, 2, "@:") != 0) continue;
    long line = numberAt(message, i);
    if (line < 0 || message[i++] != ':') continue;
    long column = numberAt(message, i);
    std::string level;
    // The 4 counts the ': ' before and after the word. A note matches neither severity, so its
    // `level` stays empty and the line is dropped below.
    for (const char *severity : {"error", "warning"})
      if (message.compare(i, std::strlen(severity) + 4, ": "s + severity + ": ") == 0) level = severity;
    if (column < 0 || level.empty()) continue;
    std::string name;
    // The last tag is the one that the program added, since a message can quote text of the list.
    // For ' [-Wc-string]', 13 characters, `tag` + 4 is past ' [-W', and 13 - 5 = 8 characters are
    // the name, without the ']'.
    size_t tag = message.rfind(" [-W");
    if (tag != std::string::npos && message.back() == ']')
      name = message.substr(tag + 4, message.size() - tag - 5);
    // SARIF counts code points where the text counts bytes.
    const std::string &text = lines[static_cast<size_t>(line) - 1];
    // One more than the characters before the column: bytes of the form 10xxxxxx continue a UTF-8
    // character and add nothing. In TabsAndUtf8BeforeTheFault the fault is at byte column 25; the
    // 24 bytes before it hold 3 such bytes, one in the accented letter and two in the currency
    // sign, so the result is 1 + 21 = 22.
    long code_points = 1;
    for (long k = 0; k + 1 < column && k < static_cast<long>(text.size()); ++k)
      code_points += (static_cast<unsigned char>(text[static_cast<size_t>(k)]) & 0xc0) == 0x80 ? 0 : 1;
    places.push_back({line, code_points, level, name});
  }
  return places;
}

// The same of each result of a log, as tablemason-build writes it: a
// result's ruleId, level and first location's region, in that order.
std::vector<shown_place> logPlaces(const std::string &log) {
  std::vector<shown_place> places;
  // These match the results byte for byte, with no blanks after the colons, so a change to how the
  // program lays them out needs a change here. The rules at the head of the log start with "id"
  // and not "ruleId", so they are not taken for results.
  const std::string rule = "{\"ruleId\":\"", level = "\",\"level\":\"", line = "\"startLine\":",
                    column = ",\"startColumn\":";
  for (size_t at = log.find(rule); at != std::string::npos; at = log.find(rule, at)) {
    at += rule.size();
    std::string name = log.substr(at, log.find('"', at) - at);
    size_t level_at = log.find(level, at) + level.size();
    std::string severity = log.substr(level_at, log.find('"', level_at) - level_at);
    // The first location, before the end of the result's locations.
    size_t locations_end = log.find("}]", at);
    // The line counts only up to `locations_end`: the result on the whole table has no startLine,
    // and an unbounded search could take one from a result further on. The regions of related
    // locations and fixes come after the first location, so the first match is the result's own.
    size_t line_at = log.find(line, at);
    if (line_at == std::string::npos || line_at > locations_end) continue;  // a whole file
    line_at += line.size();
    long line_number = numberAt(log, line_at);
    size_t column_at = line_at + column.size();
    long column_number = log.compare(line_at, column.size(), column) == 0 ? numberAt(log, column_at) : -1;
    // The warnings come first among the rules, then the errors.
    bool warning_name =
        log.find("{\"id\":\"" + name + "\"") < log.find("{\"id\":\"unknown-processor\"");
    // The text shows no option for the errors from unknown-processor on, so their name is left
    // empty to match textPlaces. skipped-line is an error by default but stands before them among
    // the rules, and the text does show its option, so it keeps its name.
    places.push_back({line_number, column_number, severity, warning_name ? name : ""});
  }
  return places;
}

TEST_F(Messages, SarifLogSaysWhatTheTextSays) {
  std::vector<std::pair<std::string, std::string>> lists;
  for (const fault_case &c : fault_cases) lists.push_back({c.name, c.input});
  lists.push_back({"mixed", mixed});
  for (const char *name : {"instructions.txt", "s390-more.txt"})
    lists.push_back({name, readFile(fs::path(EXAMPLES_DIR) / name)});
  fs::path log = dir / "log.sarif";
  for (const auto &[name, input] : lists) {
    // One directory serves the whole loop, so the log of the list before is removed; otherwise a
    // run that wrote none would pass the check below with an old one.
    fs::remove(log);
    program_run run = build(input, {"--sarif=" + log.u8string(), "-fno-caret-diagnostics"});
    ASSERT_TRUE(fs::exists(log)) << name;
    // The vectors are compared in order, so the log has to list its results as the text does. A
    // list without any message must still give a log, and both sides are then empty.
    EXPECT_EQ(logPlaces(readFile(log)), textPlaces(run.err, input)) << name;
  }
  // A note and a fix, as the log gives them, in a log whole.
  build("47 bc RX \"x\" g5 esa\n470 nop RX_0 \"x\" g5 esa\n1a ar RR \"x\" z9000 esa\n",
        {"--sarif=" + log.u8string()});
  EXPECT_EQ(shortened(readFile(log)),
      "{\n"
      "  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
      "  \"version\": \"2.1.0\",\n"
      "  \"runs\": [{\n"
      "    \"tool\": {\"driver\": {\"name\": \"tablemason-build\", \"version\": \"" TABLEMASON_VERSION "\", \"rules\": [\n"
      "      {\"id\":\"cut-field\",\"shortDescription\":{\"text\":\"a token of more than 15 characters is cut\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"warning\"}},\n"
      "      {\"id\":\"opcode-digit\",\"shortDescription\":{\"text\":\"an opcode holds a character that is no nibble\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"warning\"}},\n"
      "      {\"id\":\"c-string\",\"shortDescription\":{\"text\":\"a mnemonic that a C string cannot hold, or a trigraph\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"warning\"}},\n"
      "      {\"id\":\"c-name\",\"shortDescription\":{\"text\":\"a format that is no C name\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"warning\"}},\n"
      "      {\"id\":\"empty-list\",\"shortDescription\":{\"text\":\"a list without instructions\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"warning\"}},\n"
      "      {\"id\":\"trailing-text\",\"shortDescription\":{\"text\":\"text after the modes, which is ignored\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"warning\"}},\n"
      "      {\"id\":\"long-line\",\"shortDescription\":{\"text\":\"a line of more than 255 bytes, read in pieces\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"warning\"}},\n"
      "      {\"id\":\"nul-byte\",\"shortDescription\":{\"text\":\"a NUL byte, which ends its line\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"warning\"}},\n"
      "      {\"id\":\"never-decoded\",\"shortDescription\":{\"text\":\"a row that an earlier row hides\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"warning\"}},\n"
      "      {\"id\":\"mask-layout\",\"shortDescription\":{\"text\":\"a row that its format's one mask cannot match\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"warning\"}},\n"
      "      {\"id\":\"opcode-length\",\"shortDescription\":{\"text\":\"an opcode longer than its instruction\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"warning\"}},\n"
      "      {\"id\":\"skipped-line\",\"shortDescription\":{\"text\":\"a line or a pattern left out of the table\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"error\"}},\n"
      "      {\"id\":\"unknown-processor\",\"shortDescription\":{\"text\":\"a processor model that is not known\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"error\"}},\n"
      "      {\"id\":\"unknown-mode\",\"shortDescription\":{\"text\":\"a mode that is not known\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"error\"}},\n"
      "      {\"id\":\"read-error\",\"shortDescription\":{\"text\":\"the list could not be read\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"error\"}},\n"
      "      {\"id\":\"write-error\",\"shortDescription\":{\"text\":\"a file could not be written\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"error\"}},\n"
      "      {\"id\":\"out-of-memory\",\"shortDescription\":{\"text\":\"memory ran out\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"error\"}},\n"
      "      {\"id\":\"list-overwrite\",\"shortDescription\":{\"text\":\"the table would overwrite the list\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"error\"}},\n"
      "      {\"id\":\"not-written\",\"shortDescription\":{\"text\":\"the table is not written, for the errors before\"},\"defaultConfiguration\":{\"enabled\":true,\"level\":\"error\"}}]}},\n"
      "    \"columnKind\": \"unicodeCodePoints\",\n"
      "    \"results\": [\n"
      "    {\"ruleId\":\"unknown-processor\",\"level\":\"error\",\"message\":{\"text\":\"unknown processor model 'z9000'; did you mean 'z900'?\"},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"@\"},\"region\":{\"startLine\":3,\"startColumn\":14,\"endColumn\":19}}}],\"fixes\":[{\"description\":{\"text\":\"write 'z900'\"},\"artifactChanges\":[{\"artifactLocation\":{\"uri\":\"@\"},\"replacements\":[{\"deletedRegion\":{\"startLine\":3,\"startColumn\":14,\"endColumn\":19},\"insertedContent\":{\"text\":\"z900\"}}]}]}]},\n"
      "    {\"ruleId\":\"never-decoded\",\"level\":\"warning\",\"message\":{\"text\":\"470 nop is never decoded: 47 bc comes first\"},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"@\"},\"region\":{\"startLine\":2,\"startColumn\":1,\"endColumn\":4}}}],\"relatedLocations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"@\"},\"region\":{\"startLine\":1,\"startColumn\":1,\"endColumn\":3}},\"id\":1,\"message\":{\"text\":\"47 bc comes first in the table and matches each of its instructions\"}}]},\n"
      "    {\"ruleId\":\"not-written\",\"level\":\"error\",\"message\":{\"text\":\"not written: 1 error, 1 warning\"},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"#\"}}}]}]\n"
      "  }]\n"
      "}\n");
}

}  // namespace
