// SPDX-License-Identifier: MIT
// Short texts read eight bytes at a time: the bytes of a word are tested all
// at once through their bits, in place of a branch for each byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr uint64_t each_byte = 0x0101010101010101;

// Eight bytes from `at` as one number, the first of them in the lowest byte,
// whatever the host's byte order.
inline uint64_t loadWord(const char *at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

inline void storeWord(char *at, uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  std::memcpy(at, &word, sizeof word);
}

// The top bit of each zero byte of `word`, and of no other: the low seven
// bits of each byte are added up so that no carry leaves its byte.
inline uint64_t zeroBytes(uint64_t word) {
  constexpr uint64_t low_bits = 0x7f * each_byte;
  return ~(((word & low_bits) + low_bits) | word) & (0x80 * each_byte);
}

// The top bit of each byte of `word` that is `c`.
inline uint64_t bytesThatAre(uint64_t word, char c) {
  return zeroBytes(word ^ (each_byte * static_cast<unsigned char>(c)));
}

// The bits of the first `count` bytes of a word, `count` being 0 to 8.
inline constexpr uint64_t firstBytes(size_t count) {
  return count >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * count)) - 1;
}

// Byte k's top bit, as flagged by the tests above, gathered into bit k.
inline uint32_t flagsOfBytes(uint64_t flags) {
  return static_cast<uint32_t>(((flags >> 7) * 0x0102040810204080ULL) >> 56);
}

// The bits below the lowest flagged byte, which mark the bytes before it.
inline uint64_t bitsBelowFirst(uint64_t flags) { return (flags & (~flags + 1)) - 1; }

// Where the lowest flagged byte of `flags`, which is not 0, lies in its word.
inline size_t firstFlaggedByte(uint64_t flags) {
#if defined(__GNUC__)
  return static_cast<size_t>(__builtin_ctzll(flags)) / 8;
#else
  // The lowest flag, moved to the bottom of its byte, picks the byte of the
  // multiplier that lands in the product's top byte, and that byte is its
  // place.
  uint64_t lowest = flags & (~flags + 1);
  return static_cast<size_t>(((lowest >> 7) * 0x0001020304050607) >> 56);
#endif
}
