// SPDX-License-Identifier: MIT
// Rows that are never decoded.
//
// The disassembler takes the first row, in table order, whose opcode nibbles
// (those that are not "?") equal the instruction's and that exists on the
// machine it decodes for. A row R is never decoded when a row E before it
// matches every instruction that R matches (each opcode nibble of E is one of
// R's, with the same value) and exists wherever R does (E's modes include R's,
// and E's cpu level is not later). A row with the same opcode nibbles and
// another mnemonic is no such E: R is then a second name for the same
// instructions, as jnz is for jne.
//
// Such an E stands close to R in the table. Its opcode value is at most R's,
// nibble by nibble, and its cpu level at most R's, so its key can be at least
// R's only when both are equal (an opcode has at most 15 nibbles, and a
// difference in one outweighs the modes) and E's modes add at most 2 more.
// So E and R lie in one cluster of rows whose keys step down by at most 2,
// with the same opcode value and cpu level; in most lists nearly every
// cluster is a single row. Within a cluster, E's nibbles are among R's
// when its nibble mask is a subset of R's: the rows of few shapes are
// compared with each shape before them, those of many go through a table of
// every mask above each mask seen; rows of the same nibbles are found by a
// hash of their mnemonic. Where the key's addition wrapped past 2^64 (opcodes
// of thirteen or more leading f nibbles) the keys say nothing, and such a row
// is also compared with every row before it.
#include "shadowed_rows.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "diagnostics.hpp"
#include "list_checks.hpp"
#include "opcode_table.hpp"

namespace {
struct noted_row {
  uint64_t key;
  long line;
};

// What the rule looks at in a row.
struct row_shape {
  uint64_t value;  // the opcode nibbles' values, left-aligned as in the key, 0 elsewhere
  uint32_t mask;   // bit i: nibble i is an opcode nibble, not "?"
  int32_t cpu_level;
  int32_t modes;
};

// The rows of one opcode value and cpu level in a cluster, and the first row
// of each of their shapes (mask and modes) in a list, or, once there are many,
// in the table of masks.
struct row_group {
  uint64_t value;
  int32_t cpu_level;
  int32_t shapes;  // the first entry of the list, -1 when none
  int32_t last;    // its last entry
  int32_t count;
  bool in_table;
};

struct shape_entry {
  uint32_t mask;
  int32_t modes;
  int32_t first;  // a position in the table
  int32_t next;   // the next entry of the group, -1 at the end
};

// The first row of the cluster of each opcode's nibbles, cpu level, modes and
// mnemonic, with bits of its hash, so that most other rows are passed by
// without a look at the table.
struct name_slot {
  int32_t first;  // -1 for a free place
  uint32_t tag;
};

// For each mask: the first row of the group in the table whose mask is a
// subset of it, where `stamp` is the table's current one.
struct covering_row {
  uint32_t stamp;
  int32_t first;
};

// Where the rows of a key start in the table, and how many of its noted rows
// have been given their place.
struct key_run {
  uint64_t key;
  int32_t start;  // -1 for a free place
  int32_t taken;
};

struct shadowed_row {
  int32_t row;    // positions in the table
  int32_t first;  // the first row before it that takes its instructions
};

// Memory from malloc, released with its owner.
template <typename item>
struct owned_items {
  item *items = nullptr;
  bool take(size_t count) {
    if (count > SIZE_MAX / sizeof(item)) return false;
    items = static_cast<item *>(std::malloc(count * sizeof(item)));
    return items != nullptr;
  }
  owned_items() = default;
  owned_items(const owned_items &) = delete;
  owned_items &operator=(const owned_items &) = delete;
  ~owned_items() { std::free(items); }
};
}  // namespace

static noted_row *noted = nullptr;
static size_t noted_count = 0, noted_room = 0;

bool noteRow(uint64_t key, long line) {
  if (noted_count == noted_room) {
    size_t room = noted_room == 0 ? 256 : 2 * noted_room;
    if (room > SIZE_MAX / sizeof(noted_row)) return false;
    auto *grown = static_cast<noted_row *>(std::realloc(noted, room * sizeof(noted_row)));
    if (grown == nullptr) return false;
    noted = grown;
    noted_room = room;
  }
  noted[noted_count++] = {key, line};
  return true;
}

void forgetRows() {
  std::free(noted);
  noted = nullptr;
  noted_count = noted_room = 0;
}

// The opcode value is the key less what the cpu level and modes add to it.
static row_shape shapeOf(const op_entry &row) {
  uint32_t mask = (uint32_t{1} << row.nibble_count) - 1;
  for (int32_t i = 0; i < row.nibble_count; ++i)
    if (row.opcode[static_cast<size_t>(i)] == '?') mask &= ~(uint32_t{1} << i);
  uint64_t added = static_cast<uint64_t>(row.cpu_level) * 256 + static_cast<uint64_t>(row.modes);
  return {row.sort_key - added, mask, row.cpu_level, row.modes};
}

static bool sameMnemonic(const op_entry &a, const op_entry &b) {
  return std::strncmp(a.mnemonic.data(), b.mnemonic.data(), a.mnemonic.size()) == 0;
}

static bool isSubset(uint32_t mask, uint32_t of) { return (mask & ~of) == 0; }

static bool hasModes(int32_t modes, int32_t of) { return (modes & of) == of; }

// Whether adding the cpu level and modes to the opcode's value wrapped.
static bool keyWrapped(const op_entry &row) {
  return row.sort_key <
         static_cast<uint64_t>(row.cpu_level) * 256 + static_cast<uint64_t>(row.modes);
}

static void keepFirst(int32_t &first, int32_t candidate) {
  if (candidate >= 0 && (first < 0 || candidate < first)) first = candidate;
}

// The key bits of the nibbles in `mask`.
static uint64_t nibbleBits(uint32_t mask) {
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i)
    if ((mask >> i & 1) != 0) bits |= uint64_t{0xf} << (60 - 4 * i);
  return bits;
}

// The first row before `at`, of any key, that takes its instructions: for a
// row whose key wrapped.
static int32_t firstTakerAnywhere(const row_shape &shape, int32_t at) {
  for (int32_t i = 0; i < at; ++i) {
    row_shape other = shapeOf(op_array[i]);
    if (isSubset(other.mask, shape.mask) && (shape.value & nibbleBits(other.mask)) == other.value &&
        other.cpu_level <= shape.cpu_level && hasModes(other.modes, shape.modes) &&
        (other.mask != shape.mask || sameMnemonic(op_array[i], op_array[at])))
      return i;
  }
  return -1;
}

// Scratch room for the clusters, as large as the largest one so far.
static row_group *groups = nullptr;
static shape_entry *entries = nullptr;
static name_slot *name_slots = nullptr;
static size_t cluster_room = 0, slot_room = 0;
static covering_row *covering = nullptr;  // 3 tables of 1 << 16, by mode bits
static uint32_t covering_stamp = 0;

static void freeScratch() {
  for (void *room : {static_cast<void *>(groups), static_cast<void *>(entries),
                     static_cast<void *>(name_slots), static_cast<void *>(covering)})
    std::free(room);
  groups = nullptr;
  entries = nullptr;
  name_slots = nullptr;
  covering = nullptr;
  cluster_room = slot_room = 0;
  covering_stamp = 0;
}

template <typename item>
static bool growRoom(item *&room, size_t count) {
  std::free(room);
  room = count <= SIZE_MAX / sizeof(item) ? static_cast<item *>(std::malloc(count * sizeof(item)))
                                          : nullptr;
  return room != nullptr;
}

// Room in the hash for `count` rows, at most three quarters full.
static size_t slotsFor(size_t count) {
  size_t slots = 16;
  while (slots / 4 * 3 < count) slots *= 2;
  return slots;
}

static bool makeClusterRoom(size_t count) {
  if (count > cluster_room) {
    if (!growRoom(groups, count) || !growRoom(entries, count)) return false;
    cluster_room = count;
  }
  size_t slots = slotsFor(count);
  if (slots > slot_room) {
    if (!growRoom(name_slots, slots)) return false;
    slot_room = slots;
  }
  std::memset(name_slots, 0xff, slots * sizeof(name_slot));
  return true;
}

static uint64_t nameHash(const row_shape &shape, int32_t modes, const op_entry &row) {
  // The mnemonic's bytes up to its end, as two words.
  uint64_t words[2] = {0, 0};
  std::memcpy(words, row.mnemonic.data(), strnlen(row.mnemonic.data(), row.mnemonic.size()));
  uint64_t hash = shape.value ^ shape.mask ^ static_cast<uint64_t>(shape.cpu_level) << 40 ^
                  static_cast<uint64_t>(modes) << 48;
  hash = (hash * 0x9e3779b97f4a7c15ULL) ^ words[0];
  hash = (hash * 0x9e3779b97f4a7c15ULL) ^ words[1];
  hash *= 0x9e3779b97f4a7c15ULL;
  return hash ^ (hash >> 29);
}

// The place in the hash of the row at `at`, under the given modes: the first
// row with its opcode nibbles, cpu level, mnemonic and those modes, or a free
// place for one.
static name_slot &nameSlot(const row_shape &shape, int32_t modes, int32_t at, size_t slots) {
  const op_entry &row = op_array[at];
  uint64_t hash = nameHash(shape, modes, row);
  auto tag = static_cast<uint32_t>(hash >> 32);
  for (size_t i = static_cast<size_t>(hash) & (slots - 1);; i = (i + 1) & (slots - 1)) {
    name_slot &slot = name_slots[i];
    if (slot.first < 0) {
      slot.tag = tag;
      return slot;
    }
    if (slot.tag != tag) continue;
    const op_entry &other = op_array[slot.first];
    if (other.modes != modes || other.cpu_level != shape.cpu_level || !sameMnemonic(other, row))
      continue;
    row_shape nibbles = shapeOf(other);
    if (nibbles.mask == shape.mask && nibbles.value == shape.value) return slot;
  }
}

// Marks `mask` and every mask above it as covered by the row at `at`, down
// to the masks that an earlier row covers already.
static void coverSupersets(covering_row *table, uint32_t mask, int32_t at) {
  if (table[mask].stamp == covering_stamp) return;
  table[mask] = {covering_stamp, at};
  for (uint32_t bit = 1; bit < (uint32_t{1} << 16); bit <<= 1)
    if ((mask & bit) == 0) coverSupersets(table, mask | bit, at);
}

// Whether `earlier` takes every instruction of `later`, in one cluster: with
// the same opcode value and cpu level.
static bool takesAllInCluster(const row_shape &earlier, int32_t earlier_at, const row_shape &later,
                              int32_t later_at) {
  return earlier.value == later.value && earlier.cpu_level == later.cpu_level &&
         isSubset(earlier.mask, later.mask) && hasModes(earlier.modes, later.modes) &&
         (earlier.mask != later.mask || sameMnemonic(op_array[earlier_at], op_array[later_at]));
}

// Clusters of this many rows or fewer, most of them pairs that a branch
// pattern makes, have each row compared with each before it.
static constexpr int32_t small_cluster = 8;

static void checkSmallCluster(int32_t start, int32_t end, shadowed_row *shadowed, size_t &count) {
  row_shape shapes[small_cluster];
  for (int32_t at = start; at < end; ++at) {
    const row_shape shape = shapes[at - start] = shapeOf(op_array[at]);
    int32_t first = -1;
    for (int32_t before = start; before < at && first < 0; ++before)
      if (takesAllInCluster(shapes[before - start], before, shape, at)) first = before;
    if (keyWrapped(op_array[at])) keepFirst(first, firstTakerAnywhere(shape, at));
    if (first >= 0) shadowed[count++] = {at, first};
  }
}

// Groups of more shapes than this go through the table of masks.
static constexpr int32_t listed_shapes = 32;

// Finds the first row before it that takes its instructions, for each row of
// the cluster [start, end), and adds those it finds to `shadowed`.
static bool checkCluster(int32_t start, int32_t end, shadowed_row *shadowed, size_t &count) {
  if (!makeClusterRoom(static_cast<size_t>(end - start))) return false;
  size_t slots = slotsFor(static_cast<size_t>(end - start));
  int32_t group_count = 0, entry_count = 0, table_owner = -1;
  for (int32_t at = start; at < end; ++at) {
    const row_shape shape = shapeOf(op_array[at]);
    int32_t g = 0;
    while (g < group_count &&
           (groups[g].value != shape.value || groups[g].cpu_level != shape.cpu_level))
      ++g;
    if (g == group_count) groups[group_count++] = {shape.value, shape.cpu_level, -1, -1, 0, false};
    row_group &group = groups[g];

    // A row of a mask within this one's.
    int32_t first = -1;
    bool known = false;
    if (group.in_table) {
      for (int32_t modes = shape.modes; modes <= 3; ++modes) {
        if (!hasModes(modes, shape.modes)) continue;
        const covering_row *table = covering + (static_cast<size_t>(modes - 1) << 16);
        for (uint32_t bit = 1; bit <= shape.mask; bit <<= 1)
          if ((shape.mask & bit) != 0 && table[shape.mask & ~bit].stamp == covering_stamp)
            keepFirst(first, table[shape.mask & ~bit].first);
      }
    } else {
      for (int32_t e = group.shapes; e >= 0; e = entries[e].next) {
        const shape_entry &entry = entries[e];
        known = known || (entry.mask == shape.mask && entry.modes == shape.modes);
        if (first < 0 && entry.mask != shape.mask && isSubset(entry.mask, shape.mask) &&
            hasModes(entry.modes, shape.modes))
          first = entry.first;
      }
    }
    // A row of the same nibbles, under the same mnemonic.
    name_slot &named = nameSlot(shape, shape.modes, at, slots);
    keepFirst(first, named.first);
    if (named.first < 0) named.first = at;
    if (shape.modes != 3) keepFirst(first, nameSlot(shape, 3, at, slots).first);
    if (keyWrapped(op_array[at])) keepFirst(first, firstTakerAnywhere(shape, at));
    if (first >= 0) shadowed[count++] = {at, first};

    if (!group.in_table && !known) {
      entries[entry_count] = {shape.mask, shape.modes, at, -1};
      if (group.last >= 0)
        entries[group.last].next = entry_count;
      else
        group.shapes = entry_count;
      group.last = entry_count++;
      // Many shapes: the list would make the cluster quadratic.
      if (++group.count > listed_shapes && table_owner < 0) {
        if (covering == nullptr && !growRoom(covering, size_t{3} << 16)) return false;
        if (++covering_stamp == 0) {
          std::memset(covering, 0, (size_t{3} << 16) * sizeof(covering_row));
          covering_stamp = 1;
        }
        table_owner = g;
        group.in_table = true;
        for (int32_t e = group.shapes; e >= 0; e = entries[e].next)
          coverSupersets(covering + (static_cast<size_t>(entries[e].modes - 1) << 16),
                         entries[e].mask, entries[e].first);
      }
    } else if (group.in_table) {
      coverSupersets(covering + (static_cast<size_t>(shape.modes - 1) << 16), shape.mask, at);
    }
  }
  return true;
}

bool warnOfShadowedRows() {
  const int32_t count = no_ops;
  if (count == 0 || noted_count != static_cast<size_t>(count)) return true;
  owned_items<shadowed_row> shadowed;
  size_t shadowed_count = 0;
  bool had_memory = true;
  for (int32_t start = 0, end = 1; had_memory && start < count; start = end++) {
    while (end < count && op_array[end - 1].sort_key - op_array[end].sort_key <= 2) ++end;
    // Nothing close: the usual case.
    if (end - start == 1 && !keyWrapped(op_array[start])) continue;
    if (shadowed.items == nullptr && !shadowed.take(static_cast<size_t>(count))) had_memory = false;
    if (had_memory && end - start <= small_cluster)
      checkSmallCluster(start, end, shadowed.items, shadowed_count);
    else
      had_memory = had_memory && checkCluster(start, end, shadowed.items, shadowed_count);
  }
  freeScratch();
  if (!had_memory) return false;
  if (shadowed_count == 0) return true;

  // The lines of the rows warned of and of those that come first. The rows
  // of one key stand in the table in the order in which they were noted, so
  // the k-th noted row of a key is the k-th row of its run in the table.
  size_t runs_room = 16;
  while (runs_room / 4 < shadowed_count) runs_room *= 2;
  owned_items<key_run> runs;
  owned_items<long> lines;  // by position, where needed
  if (!runs.take(runs_room) || !lines.take(static_cast<size_t>(count))) return false;
  for (size_t i = 0; i < runs_room; ++i) runs.items[i].start = -1;
  auto runOf = [&runs, runs_room](uint64_t key) -> key_run & {
    for (size_t i = static_cast<size_t>((key * 0x9e3779b97f4a7c15ULL) >> 32) & (runs_room - 1);;
         i = (i + 1) & (runs_room - 1))
      if (runs.items[i].start < 0 || runs.items[i].key == key) return runs.items[i];
  };
  for (size_t i = 0; i < shadowed_count; ++i)
    for (int32_t at : {shadowed.items[i].row, shadowed.items[i].first}) {
      key_run &run = runOf(op_array[at].sort_key);
      if (run.start >= 0) continue;
      uint64_t key = op_array[at].sort_key;
      run = {key,
             static_cast<int32_t>(
                 std::partition_point(op_array, op_array + count,
                                      [key](const op_entry &row) { return row.sort_key > key; }) -
                 op_array),
             0};
    }
  // Most noted rows have none of those keys: a bit for each key's hash
  // passes them by.
  uint64_t wanted[64] = {};
  auto bitOf = [](uint64_t key) {
    return static_cast<size_t>((key * 0xbf58476d1ce4e5b9ULL) >> 52);
  };
  for (size_t i = 0; i < shadowed_count; ++i)
    for (int32_t at : {shadowed.items[i].row, shadowed.items[i].first}) {
      size_t bit = bitOf(op_array[at].sort_key);
      wanted[bit / 64] |= uint64_t{1} << (bit % 64);
    }
  for (size_t i = 0; i < noted_count; ++i) {
    size_t bit = bitOf(noted[i].key);
    if ((wanted[bit / 64] >> (bit % 64) & 1) == 0) continue;
    key_run &run = runOf(noted[i].key);
    if (run.start >= 0) lines.items[run.start + run.taken++] = noted[i].line;
  }
  // In the order of the lines, and of the table within a line; often the
  // table's order is that already.
  auto inOrder = [&lines](const shadowed_row &a, const shadowed_row &b) {
    long line_a = lines.items[a.row], line_b = lines.items[b.row];
    return line_a != line_b ? line_a < line_b : a.row < b.row;
  };
  if (!std::is_sorted(shadowed.items, shadowed.items + shadowed_count, inOrder))
    std::sort(shadowed.items, shadowed.items + shadowed_count, inOrder);
  holdMessages();
  for (size_t i = 0; i < shadowed_count; ++i) {
    const op_entry &row = op_array[shadowed.items[i].row];
    const op_entry &first = op_array[shadowed.items[i].first];
    reportNeverDecoded(row, lines.items[shadowed.items[i].row], first,
                       lines.items[shadowed.items[i].first]);
  }
  releaseMessages();
  return true;
}
