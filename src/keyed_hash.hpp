// SPDX-License-Identifier: MIT
// Hashes of the checks' own tables, keyed afresh in each run: a list that
// crowds its names into one slot of an unkeyed hash would make each of its
// probes walk all the names before it. With a key the list cannot foresee,
// and a full 128-bit product to mix it in, no list does so but by chance.
#pragma once

#include <cstdint>

#include "file_system.hpp"

struct hash_key {
  uint64_t words[2];
};

inline hash_key drawHashKey() {
  const uint64_t bits = unforeseenBits();
  return {{bits ^ 0x243f6a8885a308d3ULL, (bits * 0x9e3779b97f4a7c15ULL) ^ 0x13198a2e03707344ULL}};
}

// The halves of the 128-bit product of `a` and `b`, xored: each of its bits
// depends on every bit of both.
inline uint64_t foldedProductByHalves(uint64_t a, uint64_t b) {
  const uint64_t a_low = a & 0xffffffffU, a_high = a >> 32;
  const uint64_t b_low = b & 0xffffffffU, b_high = b >> 32;
  const uint64_t low_low = a_low * b_low, low_high = a_low * b_high;
  const uint64_t high_low = a_high * b_low, high_high = a_high * b_high;
  const uint64_t middle = (low_low >> 32) + (low_high & 0xffffffffU) + (high_low & 0xffffffffU);
  const uint64_t low = (low_low & 0xffffffffU) | middle << 32;
  const uint64_t high = high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32);
  return low ^ high;
}

inline uint64_t foldedProduct(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
  __extension__ using wide = unsigned __int128;
  const wide product = static_cast<wide>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
#else
  return foldedProductByHalves(a, b);
#endif
}

// Its top bits are the ones that depend on every bit of both words: a
// table takes its slot from them.
inline uint64_t hashOfWords(const hash_key &key, uint64_t a, uint64_t b) {
  return foldedProduct(a ^ key.words[0], b ^ key.words[1]);
}
