// SPDX-License-Identifier: MIT
// The table's sort key as the tests and the fuzzer check it. It is written
// apart from src/opcode_table.cpp, and in another way, on purpose: a check
// that called the generator's own key would agree with any mistake in it.
//
// The opcode's leading nibbles ('0'-'9', 'a'-'f', 'A'-'F', and '?' as 0), at
// most 16, fill the key from its top bits; cpu_level * 256 + modes is added
// in unsigned 64-bit arithmetic, so from 14 nibbles on it adds into them (the
// cpu level into the 14th, the modes into the 16th) and may carry further.
#pragma once

#include <cstdint>
#include <string_view>

namespace oracle {

// The value of an opcode character as a nibble, or -1 where it is none.
constexpr int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c == '?' ? 0 : -1;
}

// How many leading characters of the opcode are read as nibbles.
constexpr int nibbleCount(std::string_view opcode) {
  int count = 0;
  while (count < 16 && count < static_cast<int>(opcode.size()) && nibble(opcode[count]) >= 0)
    ++count;
  return count;
}

constexpr uint64_t sortKey(std::string_view opcode, uint64_t cpu_level, uint64_t modes) {
  uint64_t key = 0;
  for (int i = 0; i < nibbleCount(opcode); ++i)
    key |= static_cast<uint64_t>(nibble(opcode[i])) << (60 - 4 * i);
  return key + cpu_level * 256 + modes;
}

static_assert(sortKey("", 0, 1) == 0x1 && sortKey("xyz", 2, 3) == 0x203);
static_assert(sortKey("B2", 5, 2) == 0xb200000000000502);
static_assert(sortKey("?a", 0, 1) == 0x0a00000000000001);
static_assert(sortKey("a?x?", 1, 1) == 0xa000000000000101);
static_assert(sortKey("123456789abcdef01", 0, 1) == 0x123456789abcdef1);
static_assert(sortKey("00000000000000ff", 1, 1) == 0x200 && sortKey("ffffffffffffffff", 0, 1) == 0);

}  // namespace oracle
