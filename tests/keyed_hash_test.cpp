// SPDX-License-Identifier: MIT
#include "keyed_hash.hpp"

#include <gtest/gtest.h>

namespace {

// The product by halves, which hosts without a 128-bit type use, is the
// product itself, carries between the halves included.
TEST(KeyedHash, ProductByHalvesIsTheWholeProduct) {
#ifdef __SIZEOF_INT128__
  const uint64_t values[] = {0,
                             1,
                             0xffffffffU,
                             0x100000000ULL,
                             0xffffffffffffffffULL,
                             0x8000000000000000ULL,
                             0x9e3779b97f4a7c15ULL,
                             0x00000000fffffffeULL,
                             0xfffffffe00000001ULL,
                             0x123456789abcdef0ULL};
  for (uint64_t a : values)
    for (uint64_t b : values) EXPECT_EQ(foldedProductByHalves(a, b), foldedProduct(a, b)) << a << " * " << b;
#else
  GTEST_SKIP() << "no 128-bit type to compare with";
#endif
}

}  // namespace
