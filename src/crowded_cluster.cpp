// SPDX-License-Identifier: MIT
// The takers in one large cluster of rows, in about n log n.
//
// Compared pair by pair, a cluster of n rows costs n * n / 2 comparisons: a
// list of one opcode under 40 000 mnemonics would cost 800 million. Here the
// rows are grouped instead. A row of the same opcode nibbles takes another
// only under the same mnemonic, so the rows of one opcode value, cpu level,
// mask and mnemonic are gathered by a hash of all that, and the first of them
// under each modes is the first taker of the others. A row of fewer opcode nibbles takes one
// of more when its mask is a subset of the other's: for each opcode value
// and cpu level, a table of all 2^16 masks gives, for each modes, the first
// row so far whose mask lies within it; a row covers only the masks that no
// earlier row covers, so each mask is covered once. Groups of few shapes
// are compared with a list of them instead. The table's order is that of
// the groups already, but for keys that wrapped, so their sort is mostly a
// check that they are in order.
#include <algorithm>
#include <cstring>

#include "shadowed_rows.hpp"

namespace {
struct first_shape {
  uint32_t mask;
  int32_t modes;
  int32_t first;  // the first row of the shape
};

struct covering_row {
  uint32_t stamp;  // the group that covered it; others are stale
  int32_t first;
};
}  // namespace

static constexpr size_t mask_count = size_t{1} << 16;

static bool sameGroup(const row_shape &a, const row_shape &b) {
  return a.value == b.value && a.cpu_level == b.cpu_level;
}

// Groups of more shapes (masks and modes) than this go through the table of
// masks, which costs up to some 3 * 2^16 * 16 steps; with fewer, each row is
// compared with the first row of each shape before it.
static constexpr int32_t listed_shapes = 32;

// Marks `mask` and every mask above it as covered by the row `at`, down to
// those that an earlier row covers already.
static void coverSupersets(covering_row *table, uint32_t stamp, uint32_t mask, int32_t at) {
  if (table[mask].stamp == stamp) return;
  table[mask] = {stamp, at};
  for (uint32_t bit = 1; bit < mask_count; bit <<= 1)
    if ((mask & bit) == 0) coverSupersets(table, stamp, mask | bit, at);
}

namespace {
// The rows of one opcode value, cpu level, mask and mnemonic: one of them,
// and the first of them under each modes.
struct namesake_group {
  int32_t row;
  int32_t size;
  int32_t by_modes[4];
};
}  // namespace

static uint64_t hashOfShape(const row_shape &row) {
  uint64_t hash = row.value ^ (uint64_t{row.mask} << 32 | static_cast<uint32_t>(row.cpu_level));
  hash = (hash ^ row.name[0]) * 0x9e3779b97f4a7c15ULL;
  hash = (hash ^ row.name[1]) * 0xff51afd7ed558ccdULL;
  return hash ^ (hash >> 31);
}

// Takers of the same opcode nibbles: the same mnemonic, modes that include
// the row's. The rows of a crowd are gathered by a hash of all that, in table
// order, so that each group knows its first row of each modes before any of
// its rows is looked at; `group_of` holds the group of each row.
static bool findNamesakes(const row_shape *rows, int32_t count, int32_t *group_of,
                          int32_t *first) {
  size_t slot_count = 16;
  while (slot_count < 2 * static_cast<size_t>(count)) slot_count *= 2;
  // Each slot holds a group's index plus 1, and 0 when free: calloc's memory
  // comes zeroed, often straight from the system, with no pass to clear it.
  owned<int32_t> slots(static_cast<int32_t *>(std::calloc(slot_count, sizeof(int32_t))));
  owned<namesake_group> groups;
  if (slots.data == nullptr || !groups.take(static_cast<size_t>(count))) return false;
  int32_t group_count = 0;
  const size_t last = slot_count - 1;
  for (int32_t at = 0; at < count; ++at) {
    const row_shape &row = rows[at];
    size_t slot = static_cast<size_t>(hashOfShape(row)) & last;
    int32_t group = slots.data[slot] - 1;
    while (group >= 0) {
      const row_shape &other = rows[groups.data[group].row];
      if (sameGroup(other, row) && other.mask == row.mask && sameName(other, row)) break;
      slot = (slot + 1) & last;
      group = slots.data[slot] - 1;
    }
    if (group < 0) {
      group = group_count++;
      slots.data[slot] = group + 1;
      groups.data[group] = {at, 0, {-1, -1, -1, -1}};
    }
    // Rows come in table order: the first of each modes is the one kept.
    keepFirst(groups.data[group].by_modes[row.modes], at);
    ++groups.data[group].size;
    group_of[at] = group;
  }
  for (int32_t at = 0; at < count; ++at) {
    const namesake_group &group = groups.data[group_of[at]];
    if (group.size == 1) continue;  // the row alone under its name
    const int32_t *by_modes = group.by_modes;
    for (int32_t modes = 1; modes <= 3; ++modes)
      if ((modes & rows[at].modes) == rows[at].modes && by_modes[modes] < at)
        keepFirst(first[at], by_modes[modes]);
  }
  return true;
}

bool findTakersInCrowd(const row_shape *rows, int32_t count, int32_t *first) {
  owned<int32_t> order;
  owned<covering_row> covering;  // 3 tables of all masks, by modes, when needed
  if (!order.take(static_cast<size_t>(count))) return false;
  for (int32_t i = 0; i < count; ++i) first[i] = -1;
  if (!findNamesakes(rows, count, order.data, first)) return false;

  // By group, each in table order; descending, as the table mostly is.
  auto byGroup = [rows](int32_t a, int32_t b) {
    const row_shape &x = rows[a], &y = rows[b];
    if (x.value != y.value) return x.value > y.value;
    return x.cpu_level != y.cpu_level ? x.cpu_level > y.cpu_level : a < b;
  };
  for (int32_t i = 0; i < count; ++i) order.data[i] = i;
  bool in_order = true;
  for (int32_t i = 1; in_order && i < count; ++i)
    in_order = rows[i - 1].value > rows[i].value ||
               (rows[i - 1].value == rows[i].value && rows[i - 1].cpu_level >= rows[i].cpu_level);
  if (!in_order) std::sort(order.data, order.data + count, byGroup);
  uint32_t stamp = 0;
  for (int32_t start = 0, end = 0; start < count; start = end) {
    while (end < count && sameGroup(rows[order.data[start]], rows[order.data[end]])) ++end;
    first_shape shapes[listed_shapes];  // the group's, while they are few
    int32_t shape_count = 0;
    bool in_table = false;
    for (int32_t i = start; i < end; ++i) {
      int32_t at = order.data[i];
      const row_shape &row = rows[at];
      if (!in_table) {
        bool known = false;
        for (int32_t s = 0; s < shape_count; ++s) {
          known = known || (shapes[s].mask == row.mask && shapes[s].modes == row.modes);
          if (shapes[s].mask != row.mask && (shapes[s].mask & ~row.mask) == 0 &&
              (shapes[s].modes & row.modes) == row.modes)
            keepFirst(first[at], shapes[s].first);
        }
        if (known) continue;
        if (shape_count < listed_shapes) {
          shapes[shape_count++] = {row.mask, row.modes, at};
          continue;
        }
        // Many shapes: the list would make the group quadratic.
        if (covering.data == nullptr && !covering.take(3 * mask_count)) return false;
        if (stamp++ == 0) std::memset(covering.data, 0, 3 * mask_count * sizeof(covering_row));
        for (int32_t s = 0; s < shape_count; ++s)
          coverSupersets(covering.data + static_cast<size_t>(shapes[s].modes - 1) * mask_count,
                         stamp, shapes[s].mask, shapes[s].first);
        in_table = true;
      } else {
        for (int32_t modes = 1; modes <= 3; ++modes) {
          if ((modes & row.modes) != row.modes) continue;
          const covering_row *table = covering.data + static_cast<size_t>(modes - 1) * mask_count;
          for (uint32_t bit = 1; bit <= row.mask; bit <<= 1)
            if ((row.mask & bit) != 0 && table[row.mask & ~bit].stamp == stamp)
              keepFirst(first[at], table[row.mask & ~bit].first);
        }
      }
      coverSupersets(covering.data + static_cast<size_t>(row.modes - 1) * mask_count, stamp,
                     row.mask, at);
    }
  }
  return true;
}
