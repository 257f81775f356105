// SPDX-License-Identifier: MIT
// The noted rows, and the search that finds each again at its place in the
// table.
#include "noted_rows.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "opcode_table.hpp"
#include "shadowed_rows.hpp"

noted_list noted_rows = {};

uint32_t unknownPlaces(std::string_view opcode) {
  // The table keeps 15 characters; the writer later turns each "?" into "0".
  uint32_t unknown = 0;
  size_t length = std::min(opcode.size(), size_t{15});
  if (std::memchr(opcode.data(), '?', length) != nullptr)
    for (size_t i = 0; i < length; ++i)
      if (opcode[i] == '?') unknown |= uint32_t{1} << i;
  return unknown;
}

bool noteRow(std::string_view opcode, uint64_t key, long line) {
  return noteRow(key, line, 0, unknownPlaces(opcode));
}

bool growNotedRows() {
  const size_t count = notedCount();
  size_t room = count == 0 ? first_growing_bytes / sizeof(noted_row) : 2 * count;
  if (room > SIZE_MAX / sizeof(noted_row)) return false;
  auto *grown = static_cast<noted_row *>(std::realloc(noted_rows.rows, room * sizeof(noted_row)));
  if (grown == nullptr) return false;
  noted_rows.rows = grown;
  noted_rows.end = grown + count;
  noted_rows.room_end = grown + room;
  return true;
}

bool noteWidePlace(long line, size_t column_offset) {
  if (noted_rows.wide_count == noted_rows.wide_room) {
    size_t room = noted_rows.wide_room * 2 + 16;
    if (room > SIZE_MAX / sizeof(wide_place)) return false;
    auto *grown = static_cast<wide_place *>(std::realloc(noted_rows.wide, room * sizeof(wide_place)));
    if (grown == nullptr) return false;
    noted_rows.wide = grown;
    noted_rows.wide_room = room;
  }
  noted_rows.wide[noted_rows.wide_count++] = {notedCount() - 1, line, column_offset};
  return true;
}

noted_place wideNotedPlace(int32_t index) {
  const wide_place *begin = noted_rows.wide, *end = begin + noted_rows.wide_count;
  const wide_place *found = std::lower_bound(
      begin, end, static_cast<size_t>(index),
      [](const wide_place &place, size_t row) { return place.row < row; });
  // Every row noted with wide_line has its place here.
  if (found == end || found->row != static_cast<size_t>(index)) std::abort();
  return {found->line, found->column_offset};
}

void forgetRows() {
  std::free(noted_rows.rows);
  std::free(noted_rows.wide);
  noted_rows = {};
}


namespace {
// The rows of one key in the table, and how many of its noted rows have been
// given their place: those of one key stand in the order in which they were
// noted.
struct key_run {
  uint64_t key;
  int32_t start, taken;
};
}  // namespace

bool findNotedRows(int32_t *noted_at, const int32_t *bounds, int32_t bound_count) {
  if (bound_count == 0) return true;
  const int32_t count = bounds[bound_count - 1];
  owned<key_run> runs;
  if (!runs.take(static_cast<size_t>(count))) return false;
  // Most noted rows stand in no span: the set of the spans' keys turns
  // nearly all of them away with one look.
  key_bits in_spans = {};
  int32_t run_count = 0;
  for (int32_t b = 0; b < bound_count; b += 2)
    for (int32_t at = bounds[b]; at < bounds[b + 1]; ++at) {
      uint64_t key = op_array[at].sort_key;
      if (run_count == 0 || runs.data[run_count - 1].key != key) {
        runs.data[run_count++] = {key, at, 0};
        addKey(in_spans, key);
      }
    }
  if (run_count == 0) return true;
  key_run *begin = runs.data, *end = runs.data + run_count, *run = begin;
  const noted_row *const first = noted_rows.rows;
  for (const noted_row *noted = first; noted != noted_rows.end; ++noted) {
    const uint64_t key = noted->key;
    if (!mayHold(in_spans, key)) continue;
    // Lists come mostly in order: the place of a key is often that of the
    // key before it.
    if (!((run == begin || run[-1].key > key) && (run == end || run->key <= key)))
      run = std::partition_point(begin, end, [key](const key_run &r) { return r.key > key; });
    if (run == end || run->key != key) continue;
    int32_t at = run->start + run->taken++;
    // A table that is not that of the noted rows is a fault of the caller,
    // which no list can cause.
    if (at >= no_ops || op_array[at].sort_key != key) std::abort();
    noted_at[at] = static_cast<int32_t>(noted - first);
  }
  for (const key_run *run = begin; run != end; ++run)
    if (run->start + run->taken < no_ops && op_array[run->start + run->taken].sort_key == run->key)
      std::abort();
  return true;
}
