// SPDX-License-Identifier: MIT
// What the list gave each row that the table does not keep: its line, and
// where its opcode had a "?", which the writer turns into "0".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "owned.hpp"

struct noted_row {
  uint64_t key;
  long line;
  uint32_t unknown;  // bit i: character i of the opcode is "?"
};

// Bit i: character i of the opcode, of the 15 that the table keeps, is "?".
uint32_t unknownPlaces(std::string_view opcode);

// Notes a row just inserted into the table: its opcode as written, its key
// and the list line it comes from. Returns false when there is no memory.
bool noteRow(std::string_view opcode, uint64_t key, long line);
// The same, with the opcode's unknownPlaces already found.
bool noteRow(uint64_t key, long line, uint32_t unknown);

// Forgets the noted rows and frees their memory.
void forgetRows();

// Forgets the noted rows on every way out of a read.
using noted_rows_lifetime = released_on_exit<forgetRows>;

const noted_row &notedRow(int32_t index);
size_t notedCount();

// For each of the `count` table positions where noted_at holds -2 (or every
// position, with every_row), sets noted_at to the index of the noted row that
// stands there. Ends the process when the table does not hold the noted
// rows, a fault of the caller that no list can cause. Returns false when
// memory ran out.
bool findNotedRows(int32_t *noted_at, int32_t count, bool every_row);
