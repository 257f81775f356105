// SPDX-License-Identifier: MIT
// Rows that the disassembler can never return, because a row before them in
// the table takes every instruction they match, on every machine where they
// exist.
#pragma once

#include <cstdint>

// Notes a row inserted into the table, by its key, with the list line it
// comes from. Returns false when there is no memory for it.
bool noteRow(uint64_t key, long line);

// Warns of every noted row that is never decoded, located at its line, in the
// order of the lines. The table must hold exactly the noted rows, with each
// "?" of their opcodes still there. Returns false when memory ran out.
bool warnOfShadowedRows();

// Forgets the noted rows and frees their memory.
void forgetRows();

// Forgets the noted rows on every way out of a read.
struct noted_rows_lifetime {
  noted_rows_lifetime() = default;
  noted_rows_lifetime(const noted_rows_lifetime &) = delete;
  noted_rows_lifetime &operator=(const noted_rows_lifetime &) = delete;
  ~noted_rows_lifetime() { forgetRows(); }
};
