// SPDX-License-Identifier: MIT
#include "byte_words.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The flags of a word holding `value` at `place` among bytes `fill`.
struct flags_case {
  const char *name;
  uint64_t (*flags)(uint64_t word);
  unsigned char fill;
  bool (*flagged)(unsigned value);
};

// Every byte value at every place of a word, among fills that are flagged
// themselves (where a borrow could spread) and fills that are not: each
// test must flag the byte exactly when it is what it looks for, and the
// first flagged byte is found at its place.
TEST(ByteWords, FlagExactlyTheBytesLookedFor) {
  const flags_case cases[] = {
      {"zero", zeroBytes, 'x', [](unsigned v) { return v == 0; }},
      {"zero among zeros", zeroBytes, 0, [](unsigned v) { return v == 0; }},
      {"quote", [](uint64_t w) { return bytesThatAre(w, '"'); }, 0xff, [](unsigned v) { return v == '"'; }},
      {"question mark", [](uint64_t w) { return bytesThatAre(w, '?'); }, '?',
       [](unsigned v) { return v == '?'; }},
      {"star", [](uint64_t w) { return bytesThatAre(w, '*'); }, 0x01, [](unsigned v) { return v == '*'; }},
  };
  for (const flags_case &c : cases) {
    for (size_t place = 0; place < 8; ++place) {
      for (unsigned value = 0; value < 256; ++value) {
        char bytes[8];
        std::memset(bytes, c.fill, sizeof bytes);
        bytes[place] = static_cast<char>(value);
        uint64_t flags = c.flags(loadWord(bytes));
        for (size_t i = 0; i < 8; ++i) {
          unsigned byte = static_cast<unsigned char>(bytes[i]);
          bool flagged = ((flags >> (8 * i)) & 0xff) == 0x80;
          ASSERT_TRUE(((flags >> (8 * i)) & 0x7f) == 0) << c.name;
          ASSERT_EQ(flagged, c.flagged(byte)) << c.name << " at " << i << ", " << value;
        }
        if (flags != 0) {
          size_t first = 0;
          while (!c.flagged(static_cast<unsigned char>(bytes[first]))) ++first;
          ASSERT_EQ(firstFlaggedByte(flags), first) << c.name;
          ASSERT_EQ(bitsBelowFirst(flags), (uint64_t{1} << (8 * first + 7)) - 1) << c.name;
        }
      }
    }
  }
}

// A word is read and written with its first byte lowest on any host.
TEST(ByteWords, ReadAndWriteTheFirstByteLowest) {
  const char text[9] = "abcdefgh";
  uint64_t word = loadWord(text);
  EXPECT_EQ(word & 0xff, static_cast<uint64_t>('a'));
  EXPECT_EQ(word >> 56, static_cast<uint64_t>('h'));
  char copy[8];
  storeWord(copy, word + 1);
  EXPECT_EQ(std::string(copy, 8), "bbcdefgh");
}

}  // namespace
