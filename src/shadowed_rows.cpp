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
// R's only at the same cpu level and with modes that add at most 2 more than
// R's do. Each row is therefore compared only with the rows before it whose
// keys exceed its own by at most 2, and for most rows of a list there are
// none. Among those, rows of one shape (opcode nibbles, cpu level and modes)
// are looked at once, and rows of one opcode and mnemonic are found by a hash.
// Where the key's addition wrapped past 2^64 (opcodes of thirteen or more
// leading f nibbles) the keys say nothing, and such a row is compared with
// every row before it.
#include "shadowed_rows.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "diagnostics.hpp"
#include "opcode_table.hpp"

namespace {
struct noted_row {
  uint64_t key;
  long line;
};

// What the rule looks at in a row.
struct row_shape {
  uint64_t mask;   // 0xf for each opcode nibble, left-aligned as in the key
  uint64_t value;  // the opcode nibbles' values, 0 elsewhere
  int32_t cpu_level;
  int32_t modes;
};

// The first row of a shape among those close before the row looked at.
struct shape_entry {
  row_shape shape;  // once `shaped`
  uint64_t key;
  int32_t first;
  bool shaped;
};

// The first row of each mode set among the rows of one opcode, cpu level and
// mnemonic.
struct name_entry {
  uint64_t mask, value;
  int32_t cpu_level;
  int32_t named;     // a row with the mnemonic, or -1 for a free place
  int32_t first[4];  // by mode bits, -1 where none
};

struct shadowed_row {
  int32_t row;    // positions in the table
  int32_t first;  // the first row before it that takes its instructions
  long line;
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

bool noteRow(std::string_view opcode, int32_t cpu_level, int32_t modes, long line) {
  if (noted_count == noted_room) {
    size_t room = noted_room == 0 ? 256 : 2 * noted_room;
    if (room > SIZE_MAX / sizeof(noted_row)) return false;
    auto *grown = static_cast<noted_row *>(std::realloc(noted, room * sizeof(noted_row)));
    if (grown == nullptr) return false;
    noted = grown;
    noted_room = room;
  }
  int32_t nibbles = 0;
  noted[noted_count++] = {makeSortKey(opcode, cpu_level, modes, nibbles), line};
  return true;
}

void forgetRows() {
  std::free(noted);
  noted = nullptr;
  noted_count = noted_room = 0;
}

// Within a row's nibble count there are only hexadecimal digits and "?".
static uint64_t nibbleValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint64_t>(c - '0');
  return static_cast<uint64_t>((c | 0x20) - 'a' + 10);
}

static row_shape shapeOf(const op_entry &row) {
  row_shape shape{0, 0, row.cpu_level, row.modes};
  for (int32_t i = 0; i < row.nibble_count; ++i) {
    char c = row.opcode[static_cast<size_t>(i)];
    if (c == '?') continue;
    int shift = 60 - 4 * i;
    shape.mask |= uint64_t{0xf} << shift;
    shape.value |= nibbleValue(c) << shift;
  }
  return shape;
}

static bool sameNibbles(const row_shape &a, const row_shape &b) {
  return a.mask == b.mask && a.value == b.value;
}

static bool sameShape(const row_shape &a, const row_shape &b) {
  return sameNibbles(a, b) && a.cpu_level == b.cpu_level && a.modes == b.modes;
}

// Whether every instruction that `later` matches is matched by `earlier`,
// on every machine where `later` exists.
static bool takesAllOf(const row_shape &earlier, const row_shape &later) {
  return (earlier.mask & ~later.mask) == 0 && (later.value & earlier.mask) == earlier.value &&
         earlier.cpu_level <= later.cpu_level && (earlier.modes & later.modes) == later.modes;
}

static bool sameMnemonic(const op_entry &a, const op_entry &b) {
  return std::strncmp(a.mnemonic.data(), b.mnemonic.data(), a.mnemonic.size()) == 0;
}

// Whether adding the cpu level and modes to the opcode's value wrapped.
static bool keyWrapped(const op_entry &row) {
  return row.sort_key <
         static_cast<uint64_t>(row.cpu_level) * 256 + static_cast<uint64_t>(row.modes);
}

static name_entry *names = nullptr;
static size_t name_room = 0;  // a power of 2, at least twice the rows

static size_t nameHash(const row_shape &shape, const op_entry &row) {
  uint64_t hash =
      (shape.mask * 0x9e3779b97f4a7c15ULL) ^ shape.value ^ static_cast<uint64_t>(shape.cpu_level);
  for (char c : row.mnemonic) {
    if (c == '\0') break;
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  }
  return static_cast<size_t>(hash ^ (hash >> 29));
}

// The entry of the opcode, cpu level and mnemonic of the row at `at`, made
// when there is none. Each row makes at most one, so the hash stays at most
// half full.
static name_entry &nameEntry(const row_shape &shape, int32_t at) {
  const op_entry &row = op_array[at];
  for (size_t i = nameHash(shape, row) & (name_room - 1);; i = (i + 1) & (name_room - 1)) {
    name_entry &entry = names[i];
    if (entry.named < 0) {
      entry = {shape.mask, shape.value, shape.cpu_level, at, {-1, -1, -1, -1}};
      return entry;
    }
    if (entry.mask == shape.mask && entry.value == shape.value &&
        entry.cpu_level == shape.cpu_level && sameMnemonic(op_array[entry.named], row))
      return entry;
  }
}

// The first row before `at` that takes all of its instructions, or -1.
static int32_t firstTakerAnywhere(const row_shape &shape, int32_t at) {
  for (int32_t i = 0; i < at; ++i) {
    const op_entry &earlier = op_array[i];
    if (keyWrapped(earlier)) continue;  // those are close, and found there
    row_shape other = shapeOf(earlier);
    if (takesAllOf(other, shape) &&
        (!sameNibbles(other, shape) || sameMnemonic(earlier, op_array[at])))
      return i;
  }
  return -1;
}

bool warnOfShadowedRows() {
  const int32_t count = no_ops;
  if (count == 0 || noted_count != static_cast<size_t>(count)) return true;
  owned_items<shape_entry> window;  // [head, tail): the first row of each shape close before
  owned_items<shadowed_row> shadowed;
  owned_items<name_entry> hash;
  if (!window.take(static_cast<size_t>(count))) return false;
  size_t head = 0, tail = 0, shadowed_count = 0;
  int32_t start = 0;   // the first row whose key exceeds the current one's by at most 2
  int32_t hashed = 0;  // the rows from `start` up to this one are in the hash
  for (int32_t at = 0; at < count; ++at) {
    const op_entry &row = op_array[at];
    uint64_t limit = row.sort_key > UINT64_MAX - 2 ? UINT64_MAX : row.sort_key + 2;
    while (start < at && op_array[start].sort_key > limit) ++start;
    while (head < tail && window.items[head].key > limit) ++head;
    bool wrapped = keyWrapped(row);
    if (start == at && !wrapped) {
      // Nothing close: the usual case, which needs no shape yet.
      window.items[0] = {{}, row.sort_key, at, false};
      head = 0;
      tail = 1;
      continue;
    }
    row_shape shape = shapeOf(row);
    int32_t first = -1;
    bool known = false;  // its shape is in the window
    for (size_t i = head; i < tail; ++i) {
      shape_entry &entry = window.items[i];
      if (!entry.shaped) {
        entry.shape = shapeOf(op_array[entry.first]);
        entry.shaped = true;
      }
      known = known || sameShape(entry.shape, shape);
      if (first < 0 && !sameNibbles(entry.shape, shape) && takesAllOf(entry.shape, shape))
        first = entry.first;
    }
    // A row of the same opcode takes this one's instructions only under the
    // same mnemonic.
    if (start < at) {
      if (hash.items == nullptr) {
        name_room = 1;
        while (name_room < 2 * static_cast<size_t>(count)) name_room *= 2;
        if (!hash.take(name_room)) return false;
        names = hash.items;
        for (size_t i = 0; i < name_room; ++i) names[i].named = -1;
      }
      for (hashed = std::max(hashed, start); hashed < at; ++hashed) {
        const op_entry &earlier = op_array[hashed];
        int32_t &earliest = nameEntry(shapeOf(earlier), hashed).first[earlier.modes];
        if (earliest < 0) earliest = hashed;
      }
      const name_entry &same = nameEntry(shape, at);
      for (int32_t modes = 1; modes <= 3; ++modes)
        if ((modes & shape.modes) == shape.modes && same.first[modes] >= 0 &&
            (first < 0 || same.first[modes] < first))
          first = same.first[modes];
    }
    if (wrapped) {
      int32_t anywhere = firstTakerAnywhere(shape, at);
      if (anywhere >= 0 && (first < 0 || anywhere < first)) first = anywhere;
    }
    if (!known) window.items[tail++] = {shape, row.sort_key, at, true};
    if (first < 0) continue;
    if (shadowed.items == nullptr && !shadowed.take(static_cast<size_t>(count))) return false;
    shadowed.items[shadowed_count++] = {at, first, 0};
  }
  names = nullptr;
  if (shadowed_count == 0) return true;

  // In the order of the lines, and of the table within a line.
  owned_items<int32_t> order;
  if (!order.take(noted_count)) return false;
  for (size_t i = 0; i < noted_count; ++i) order.items[i] = static_cast<int32_t>(i);
  std::sort(order.items, order.items + noted_count, [](int32_t a, int32_t b) {
    return noted[a].key != noted[b].key ? noted[a].key > noted[b].key : a < b;
  });
  for (size_t i = 0; i < shadowed_count; ++i)
    shadowed.items[i].line = noted[order.items[shadowed.items[i].row]].line;
  std::sort(shadowed.items, shadowed.items + shadowed_count,
            [](const shadowed_row &a, const shadowed_row &b) {
              return a.line != b.line ? a.line < b.line : a.row < b.row;
            });
  for (size_t i = 0; i < shadowed_count; ++i) {
    const shadowed_row &shadow = shadowed.items[i];
    const op_entry &row = op_array[shadow.row], &first = op_array[shadow.first];
    locateMessagesAt(shadow.line);
    reportWarning(
        "%s %s is never decoded: %s %s at line %ld comes first and matches each of its "
        "instructions\n",
        row.opcode.data(), row.mnemonic.data(), first.opcode.data(), first.mnemonic.data(),
        noted[order.items[shadow.first]].line);
  }
  return true;
}
