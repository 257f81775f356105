// SPDX-License-Identifier: MIT
// Whole runs of tablemason-build: its table is tablemason's, its messages are
// located in the list, and the table file is written whole or not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

std::string readPath(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writePath(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string utf8(const fs::path &path) { return path.u8string(); }

// Each test in a directory of its own, holding only what the test puts there
// and what the program leaves.
class Build : public testing::Test {
 protected:
  fs::path dir;
  fs::path list;
  fs::path table;

  void SetUp() override {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(testing::TempDir()) / ("tablemason-build-"s + test->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    list = dir / "list.txt";
    table = dir / "table.inc";
  }
  void TearDown() override { fs::remove_all(dir); }

  program_run build(const std::vector<std::string> &args) {
    return runCommand(TABLEMASON_BUILD_EXE, args);
  }
  program_run build(const std::string &input) {
    writePath(list, input);
    return build({"-o", utf8(table), utf8(list)});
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
};

void PrintTo(const message_case &c, std::ostream *os) { *os << c.name; }

const std::string good = "b2 short RR \"x\" g5 esa\nb202 long RR \"x\" g5 esa\n";
const std::string pieces = "07 nopr RR \"" + std::string(243, 'd') + "07 ar RR \"x\" g5 esa\n";
const std::string exactly_255 = "07 nopr RR \"" + std::string(220, 'd') + "\" g5 esa,zarch" +
                                std::string(9, ' ');

const std::vector<message_case> message_cases = {
    {"BlankLinesPassTyposAreWarnedOf",
     "07 nopr RR \"x\" g5 esa zarch\n\n \t\r\n1a ar RR \"x\" g5 esa\nb9o2 x RR \"y\" g5 esa\n"
     "07 abcdefghijklmnopq \"x\" g5 esa\n07 bad RR\r\n",
     "@:1: warning: text after the modes is ignored: zarch\n"
     "@:5: warning: opcode b9o2 holds 'o', neither a hexadecimal digit nor '?'\n"
     "@:6: warning: field abcdefghijklmnopq is cut after 15 characters\n"
     "@:7: warning: Couldn't scan line 07 bad RR\\r\n",
     0},
    {"PiecesOfALongLineKeepItsNumber", pieces + "# comment\nx\n",
     "@:1: warning: line longer than 255 characters, read in pieces of 255\n"
     "@:1: warning: Couldn't scan line " + pieces.substr(0, 255) + "\n"
     "@:3: warning: Couldn't scan line x\n",
     0},
    {"LinesOf255AreNotLong", exactly_255 + "\n08" + exactly_255.substr(2) + "\r\n", "", 0},
    {"FatalCpuIsLocated", "07 nopr RR \"x\" g5 esa\n01 a F \"x\" z10 esa\n",
     "@:2: error: Couldn't parse cpu string z10\n", 1},
    {"CutModesAreSaidBeforeTheirMessage", "01 a F \"x\" g5 esa,zarch,esa,zarch\n",
     "@:1: warning: field esa,zarch,esa,zarch is cut after 15 characters\n"
     "@:1: error: Couldn't parse modes string esa,zarch,esa,z\n",
     1},
    {"PatternMessagesAreLocated", "\na7?4 j*6 F \"x\" g5 esa\na7?4 j* F \"x\" g5 esa\n" + good,
     "@:2: warning: Conditional mask not at nibble boundary in: j*6\n"
     "@:3: warning: Malformed mnemonic: j*\n",
     0},
    {"NulByteIsWarnedOf", "07 nopr RR \"x\" g5 esa\0 junk\n\0\n"s,
     "@:1: warning: NUL byte, the rest of the line is ignored\n"
     "@:2: warning: NUL byte, the rest of the line is ignored\n"
     "@:2: warning: Couldn't scan line \n",
     0},
    {"LastLineWithoutNewline", "07 nopr RR \"x\" g5 esa\n07 x", "@:2: warning: Couldn't scan line 07 x\n",
     0},
};

class BuildMessages : public Build, public testing::WithParamInterface<message_case> {};

std::string located(std::string text, const std::string &path) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + path.size()))
    text.replace(at, 1, path);
  return text;
}

TEST_P(BuildMessages, AreLocatedInTheList) {
  const message_case &c = GetParam();
  program_run run = build(c.input);
  EXPECT_EQ(run.err, located(c.err, utf8(list)));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, c.status);
  if (c.status == 0) {
    EXPECT_EQ(readPath(table), tableOf(c.input));
  } else {
    EXPECT_FALSE(fs::exists(table));
  }
  std::set<std::string> expected = {"list.txt"};
  if (c.status == 0) expected.insert("table.inc");
  EXPECT_EQ(entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildMessages, testing::ValuesIn(message_cases),
                         [](const testing::TestParamInfo<message_case> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(Build, StrictFailsOnAnyMessageAndKeepsTheTable) {
  writePath(table, "previous");
  writePath(list, message_cases[0].input);
  program_run run = build({"--strict", "-o", utf8(table), utf8(list)});
  EXPECT_EQ(run.err, located("@:1: error: text after the modes is ignored: zarch\n"
                             "@:5: error: opcode b9o2 holds 'o', neither a hexadecimal digit "
                             "nor '?'\n"
                             "@:6: error: field abcdefghijklmnopq is cut after 15 characters\n"
                             "@:7: error: Couldn't scan line 07 bad RR\\r\n",
                             utf8(list)) +
                         utf8(table) + ": error: not written: --strict and 4 messages\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readPath(table), "previous");
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "table.inc"}));

  writePath(list, "07 bad\n" + good);
  run = build({"--strict", "-o", utf8(table), utf8(list)});
  EXPECT_EQ(run.err, located("@:1: error: Couldn't scan line 07 bad\n", utf8(list)) +
                         utf8(table) + ": error: not written: --strict and 1 message\n");

  writePath(list, good);
  run = build({"--strict", "-o", utf8(table), utf8(list)});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readPath(table), tableOf(good));
}

// An identical table is not written again, so its time stays; another one
// replaces it.
TEST_F(Build, UnchangedTableIsLeftUntouched) {
  ASSERT_EQ(build(good).status, 0);
  auto old_time = fs::last_write_time(table) - std::chrono::hours(1);
  fs::last_write_time(table, old_time);
  ASSERT_EQ(build(good).status, 0);
  EXPECT_EQ(fs::last_write_time(table), old_time);

  const std::string longer = good + "b3 third RR \"x\" g5 esa\n";
  program_run run = build(longer);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readPath(table), tableOf(longer));
  EXPECT_NE(fs::last_write_time(table), old_time);
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "table.inc"}));
}

TEST_F(Build, FailedWritesKeepEverythingAsItWas) {
  writePath(list, good);
  fs::create_directory(table);
  program_run run = build({"-o", utf8(table), utf8(list)});
  EXPECT_EQ(run.err.rfind(utf8(table) + ": error: Couldn't write table: ", 0), 0u) << run.err;
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(fs::is_directory(table));
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "table.inc"}));

  fs::path nowhere = dir / "missing" / "table.inc";
  run = build({"-o", utf8(nowhere), utf8(list)});
  EXPECT_EQ(run.err, utf8(nowhere) + ": error: Couldn't write table: No such file or directory\n");
  EXPECT_EQ(run.status, 1);

  run = build({"-o", utf8(table), utf8(dir / "missing.txt")});
  EXPECT_EQ(run.err, utf8(dir / "missing.txt") + ": error: Couldn't read input: No such file or directory\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(Build, ReadErrorNamesTheList) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows cannot open a directory as a file";
#endif
  program_run run = build({"-o", utf8(table), utf8(dir)});
  EXPECT_EQ(run.err, utf8(dir) + ": error: Couldn't read input: Is a directory\n");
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
  program_run run = build("07 bad\n" + good);
  EXPECT_EQ(run.err, utf8(list) + ":1: warning: Couldn't scan line 07 bad\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readPath(table), tableOf(good));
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
  EXPECT_EQ(readPath(table), tableOf(many));
  EXPECT_EQ(entries(), (std::set<std::string>{"list.txt", "table.inc"}));
}

TEST_F(Build, UsageErrorsTouchNothing) {
  const std::string usage = "usage: tablemason-build [--strict] -o TABLE LIST\n";
  writePath(list, good);
  const std::string t = utf8(table), l = utf8(list);
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"-o"}, {"-o", t}, {l}, {"--bogus", "-o", t, l}, {"-o", t, l, l}, {"-o", t, "-o", t, l},
      {"-o", "", l}};
  for (const std::vector<std::string> &args : wrong) {
    program_run run = build(args);
    EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
    EXPECT_EQ(run.err.rfind("tablemason-build: ", 0), 0u) << run.err;
    EXPECT_GT(run.err.size(), usage.size());
    EXPECT_EQ(run.err.substr(run.err.size() - usage.size()), usage);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(entries(), std::set<std::string>{"list.txt"});

  // Options may follow the list.
  program_run run = build({l, "-o", t});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readPath(table), tableOf(good));
}

TEST_F(Build, VersionAndHelp) {
  program_run run = build(std::vector<std::string>{"--version"});
  EXPECT_EQ(run.out, "tablemason-build " TABLEMASON_VERSION "\n");
  EXPECT_EQ(run.status, 0);
  run = build(std::vector<std::string>{"--help"});
  EXPECT_EQ(run.out.rfind("usage: tablemason-build [--strict] -o TABLE LIST\n", 0), 0u);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
