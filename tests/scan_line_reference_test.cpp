// SPDX-License-Identifier: MIT
// The scanner against the C library's own sscanf with the pattern it follows,
// on random lines built from the pieces that make scanning hard.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "tablemason.hpp"

namespace {

// Requires scanLine to accept just those lines where sscanf fills all six fields, and then to find
// the same text in each. The fixed seed repeats the same lines on every run, so a failure can be
// reproduced.
TEST(ScanLine, AgreesWithSscanfOnRandomLines) {
  const char *pieces[] = {"a7?4", "j*8", "RR",   "\"", "\"d e\"", "\"\"",
                          " ",    "  ",  "\t",   "\r", "\n",      "\v",
                          "\f",   "g5",  "esa,", "#",  "\xff",    "0123456789abcdefghij",
                          "x\"y"};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 50000; ++round) {
    std::string line;
    size_t length = random() % 40;
    // The size is checked before a piece of at most 20 characters is added, so a line ends at 219
    // or fewer and the description, which has no width in the pattern, fits its 256 bytes.
    for (size_t i = 0; i < length && line.size() < 200; ++i) line += pieces[pick(random)];

    char opcode[16], mnemonic[16], format[16], description[256], cpu[16], modes[16];
    int found = std::sscanf(line.c_str(), "%15s %15s %15s \"%[^\"]\" %15s %15s", opcode, mnemonic,
                            format, description, cpu, modes);
    scanned_line fields;
    bool scanned = scanLine(line.c_str(), fields);
    ASSERT_EQ(scanned, found == 6) << line;
    // After a partial match some of the buffers were never filled.
    if (!scanned) continue;
    EXPECT_EQ(fields.opcode, opcode) << line;
    EXPECT_EQ(fields.mnemonic, mnemonic) << line;
    EXPECT_EQ(fields.format, format) << line;
    EXPECT_EQ(fields.description, description) << line;
    EXPECT_EQ(fields.cpu_name, cpu) << line;
    EXPECT_EQ(fields.mode_list, modes) << line;
  }
}

}  // namespace
