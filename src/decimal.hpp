// SPDX-License-Identifier: MIT
// Decimal numbers, as the table and the messages write them.
#pragma once

// Writes the decimal digits of `number` at `to` and returns their end.
template <typename unsigned_number>
inline char *putDecimal(char *to, unsigned_number number) {
  // No more room than the type needs: the bound lets the compiler unroll the
  // loops, and a table's numbers are written three to a row (a 20-byte
  // buffer for 32 bits costs tablemason 7 % more instructions).
  char digits[sizeof(unsigned_number) <= 4 ? 10 : 20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (count > 0) *to++ = digits[--count];
  return to;
}
