// SPDX-License-Identifier: MIT
#include "opcode_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct key_case {
  const char *opcode;
  int32_t cpu_level;
  int32_t modes;
  uint64_t key;
  int32_t nibble_count;
};

TEST(SortKey, LeftAlignsNibblesAndAddsCpuAndModes) {
  const key_case cases[] = {
      {"", 0, 1, 0x1, 0},
      {"xyz", 2, 3, 0x203, 0},
      {"?", 0, 1, 0x1, 1},
      {"0", 0, 1, 0x1, 1},
      {"b2", 5, 2, 0xb200000000000502, 2},
      {"B2", 5, 2, 0xb200000000000502, 2},
      {"b202", 0, 3, 0xb202000000000003, 4},
      {"a?x?", 1, 1, 0xa000000000000101, 2},
      {"0123456789abcde", 0, 1, 0x0123456789abcde1, 15},
      // Only the first 16 characters are read, and the cpu and mode bits
      // carry on into the nibbles.
      {"123456789abcdef01", 0, 1, 0x123456789abcdef1, 16},
      {"00000000000000ff", 1, 1, 0x200, 16},
      {"ffffffffffffffff", 0, 1, 0x0, 16},
  };
  for (const key_case &c : cases) {
    int32_t nibble_count = -1;
    EXPECT_EQ(makeSortKey(c.opcode, c.cpu_level, c.modes, nibble_count), c.key) << c.opcode;
    EXPECT_EQ(nibble_count, c.nibble_count) << c.opcode;
  }
}

class OpcodeTable : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(createTable()); }
  void TearDown() override { releaseTable(); }

  static std::vector<std::string> mnemonics() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < no_ops; ++i) names.emplace_back(op_array[i].mnemonic.data());
    return names;
  }
};

TEST_F(OpcodeTable, StoresTheRowAsGiven) {
  ASSERT_TRUE(insertOpcode("B2?x", "stidp", "S_RD", 4, 2));
  ASSERT_EQ(no_ops, 1);
  const op_entry &e = op_array[0];
  EXPECT_STREQ(e.opcode.data(), "B2?x");
  EXPECT_STREQ(e.mnemonic.data(), "stidp");
  EXPECT_STREQ(e.format.data(), "S_RD");
  EXPECT_EQ(e.cpu_level, 4);
  EXPECT_EQ(e.modes, 2);
  EXPECT_EQ(e.nibble_count, 3);
  EXPECT_EQ(e.sort_key, 0xb200000000000402u);
}

TEST_F(OpcodeTable, PlacesByKeyAndEqualKeysByArrival) {
  ASSERT_TRUE(insertOpcode("b2", "short", "S", 0, 1));
  ASSERT_TRUE(insertOpcode("b202", "long", "S", 0, 1));
  ASSERT_TRUE(insertOpcode("b200", "zeros", "S", 0, 1));
  ASSERT_TRUE(insertOpcode("b2", "later", "S", 1, 1));
  ASSERT_TRUE(insertOpcode("b2", "wider", "S", 0, 3));
  ASSERT_TRUE(insertOpcode("B2", "again", "S", 0, 1));
  ASSERT_TRUE(insertOpcode("01", "low", "S", 0, 1));
  ASSERT_TRUE(insertOpcode("ff", "high", "S", 0, 1));
  EXPECT_EQ(mnemonics(), (std::vector<std::string>{"high", "long", "later", "wider", "short",
                                                   "zeros", "again", "low"}));
}

// Capacity doubles exactly when the table is full, whatever the order of
// arrival, and every entry ends where a stable sort by descending key puts it.
TEST_F(OpcodeTable, KeepsStableOrderAcrossGrowthInEveryArrivalOrder) {
  const int count = 5000;  // grows 256 -> 8192
  std::vector<int> ascending(count);
  for (int i = 0; i < count; ++i) ascending[i] = i / 3;  // runs of equal keys
  std::vector<int> descending(ascending.rbegin(), ascending.rend());
  std::vector<int> shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20261218));
  // Ascending, but each run of 40 in any order, as lists kept by hand are.
  std::vector<int> nearly_sorted = ascending;
  for (int i = 0; i < count; i += 40)
    std::shuffle(nearly_sorted.begin() + i, nearly_sorted.begin() + std::min(i + 40, count),
                 std::mt19937(i));
  // Rows that first grow the front of the table, then its back, then both:
  // the free room must follow each change of side.
  std::vector<int> sides_in_turn;
  for (int i = 0; i < count / 3; ++i) sides_in_turn.push_back(5000 + i);
  for (int i = 0; i < count / 3; ++i) sides_in_turn.push_back(4999 - i);
  for (int i = 0; static_cast<int>(sides_in_turn.size()) < count; ++i)
    sides_in_turn.push_back(i % 2 == 0 ? 20000 + i : 3000 - i);

  for (const auto *order : {&ascending, &descending, &shuffled, &nearly_sorted, &sides_in_turn}) {
    ASSERT_TRUE(createTable());
    struct arrival {
      std::string opcode;
      std::string mnemonic;
      uint64_t key;
    };
    std::vector<arrival> expected;
    for (int i = 0; i < count; ++i) {
      char opcode[16];
      std::snprintf(opcode, sizeof opcode, "%04x", (*order)[i]);
      std::string mnemonic = std::to_string(i);
      ASSERT_TRUE(insertOpcode(opcode, mnemonic, "F", 0, 1));
      int32_t nibbles;
      expected.push_back({opcode, mnemonic, makeSortKey(opcode, 0, 1, nibbles)});
      int32_t want_capacity = 256;
      while (want_capacity < i + 1) want_capacity *= 2;
      ASSERT_EQ(max_ops, want_capacity) << "after " << i + 1 << " insertions";
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const arrival &a, const arrival &b) { return a.key > b.key; });
    ASSERT_EQ(no_ops, count);
    for (int i = 0; i < count; ++i) {
      ASSERT_STREQ(op_array[i].mnemonic.data(), expected[i].mnemonic.c_str()) << "at " << i;
      ASSERT_STREQ(op_array[i].opcode.data(), expected[i].opcode.c_str()) << "at " << i;
    }
  }
}

TEST_F(OpcodeTable, CreateTableStartsAfresh) {
  ASSERT_TRUE(insertOpcode("07", "nopr", "RR", 0, 1));
  ASSERT_TRUE(createTable());
  EXPECT_EQ(no_ops, 0);
  EXPECT_EQ(max_ops, 256);
}

// Growth stops before the size in bytes wraps, whatever the width of size_t:
// here a 32-bit one, where the count alone would still look small.
TEST(TableGrowth, RefusesSizesPastTheLimit) {
  const size_t limit32 = UINT32_MAX;
  struct growth_case {
    int32_t count;
    size_t entry_size;
    size_t limit;
    uint64_t bytes;  // 0: refused
  };
  const growth_case cases[] = {
      {256, 72, limit32, 36864},
      {1 << 24, 72, limit32, 72ULL << 25},
      {1 << 25, 72, limit32, 0},
      {INT32_MAX / 2, 1, limit32, 2147483646},
      {INT32_MAX / 2 + 1, 1, SIZE_MAX, 0},
      {INT32_MAX / 2, 1, 2147483645, 0},
  };
  for (const growth_case &c : cases) {
    EXPECT_EQ(doubledTableBytes(c.count, c.entry_size, c.limit), c.bytes)
        << c.count << " entries of " << c.entry_size;
  }
}

}  // namespace
