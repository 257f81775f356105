// SPDX-License-Identifier: MIT
// The opcode table: one contiguous array in final order at every moment.
//
// Instruction lists are usually written in ascending opcode order, so most
// new rows belong at the front. The allocation therefore keeps free room
// before the first entry as well as after the last, and an insertion moves
// whichever side of its place holds fewer entries. When the side it moves
// has no room left, the entries are placed anew, and the free room is shared
// between the two sides as the insertions since the last placement used
// them: a list that only ever grows at one end then moves the whole table
// once per doubling, not a little more often each time the table fills.
#include "opcode_table.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

op_entry *op_array = nullptr;
int32_t no_ops = 0;
int32_t max_ops = 0;

static op_entry *op_storage = nullptr;  // the allocation op_array points into

static constexpr int32_t initial_ops = 256;

// Insertions that moved the entries before their place, and those that moved
// the entries after it, since the entries were last placed.
static int64_t front_moves = 0, back_moves = 0;

// The index of the entry inserted last, where the search for the next place
// starts.
static int32_t last_place = 0;

// Moves the entries from `entries` into `storage`, with the free room shared
// as the insertions used it, and at least one place on the side that `front`
// names, where the next entry goes.
static void placeEntries(op_entry *storage, const op_entry *entries, bool front) {
  int64_t free_room = max_ops - no_ops;
  int64_t before = free_room * (front_moves + 1) / (front_moves + back_moves + 2);
  if (front && before == 0) before = 1;
  if (!front && before == free_room) before = free_room - 1;
  op_entry *first = storage + before;
  if (no_ops > 0 && first != entries) std::memmove(first, entries, sizeof(op_entry) * no_ops);
  op_array = first;
  front_moves = back_moves = 0;
}

void releaseTable() {
  std::free(op_storage);
  op_storage = op_array = nullptr;
  no_ops = max_ops = 0;
  front_moves = back_moves = 0;
  last_place = 0;
}

bool createTable() {
  releaseTable();
  op_storage = static_cast<op_entry *>(std::malloc(sizeof(op_entry) * initial_ops));
  if (op_storage == nullptr) return false;
  max_ops = initial_ops;
  op_array = op_storage + initial_ops / 2;
  return true;
}

size_t doubledTableBytes(int32_t count, size_t entry_size, size_t limit) {
  if (count > INT32_MAX / 2 || static_cast<size_t>(count) > limit / entry_size / 2) return 0;
  return entry_size * static_cast<size_t>(count) * 2;
}

// Only called when every place is in use, so the entries start the allocation
// and realloc keeps them where they are.
static bool growTable(bool front) {
  size_t bytes = doubledTableBytes(max_ops, sizeof(op_entry), SIZE_MAX);
  if (bytes == 0) return false;
  auto *storage = static_cast<op_entry *>(std::realloc(op_storage, bytes));
  if (storage == nullptr) return false;
  op_storage = storage;
  max_ops *= 2;
  placeEntries(storage, storage, front);
  return true;
}

// The key, and how many of the opcode's characters it read. A `read` opcode
// has at most 15 characters and its next byte, when it has fewer, is set and
// no nibble (a token of a line, or a field): the loop then needs no test of
// the length, and its fixed bound lets it be unrolled.
template <bool read>
static uint64_t keyOfOpcode(std::string_view opcode, int32_t cpu_level, int32_t modes,
                            int32_t &nibble_count) {
  uint64_t key = 0;
  const size_t limit = read ? sizeof(text_field) - 1 : std::min(opcode.size(), size_t{16});
  size_t count = 0;
  for (; count < limit; ++count) {
    int8_t value = nibble_values[static_cast<unsigned char>(opcode[count])];
    if (value < 0) break;
    key = key * 16 + static_cast<uint64_t>(value);
  }
  // A count of 0 must not shift: a shift by all 64 bits is undefined.
  if (count > 0) key <<= 4 * (16 - count);
  nibble_count = static_cast<int32_t>(count);
  return key + keyAddend(cpu_level, modes);
}

uint64_t makeSortKey(std::string_view opcode, int32_t cpu_level, int32_t modes,
                     int32_t &nibble_count) {
  return keyOfOpcode<false>(opcode, cpu_level, modes, nibble_count);
}

// The rest of the field is cleared: every byte of the table is set, so that
// the writer may read a field a word at a time.
void copyText(text_field &field, std::string_view text) {
  size_t n = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), n);
  std::memset(field.data() + n, 0, field.size() - n);
}

// The whole field's worth of bytes from the text's start, then the
// terminator: one fixed move in place of a copy of the text's length.
static void copyWholeText(text_field &field, std::string_view text) {
  std::memcpy(field.data(), text.data(), field.size());
  field[std::min(text.size(), field.size() - 1)] = '\0';
}

// Opens a gap at index `at` and returns it.
static inline op_entry *openGap(int32_t at) {
  bool front = at <= no_ops - at;
  if (no_ops == max_ops) {
    if (!growTable(front)) return nullptr;
  } else if (front ? op_array == op_storage : op_array + no_ops == op_storage + max_ops) {
    placeEntries(op_storage, op_array, front);
  }
  // Most rows of a sorted list go at an end, where nothing moves: the call
  // is left out then.
  if (front) {
    ++front_moves;
    if (at > 0) std::memmove(op_array - 1, op_array, sizeof(op_entry) * at);
    --op_array;
  } else {
    ++back_moves;
    if (at < no_ops)
      std::memmove(op_array + at + 1, op_array + at, sizeof(op_entry) * (no_ops - at));
  }
  return op_array + at;
}

// The index of the first entry with a smaller key, so that equal keys stay in
// arrival order. Lists mostly arrive sorted one way or the other, or nearly
// so, which puts each place at or near the last one: the search widens from
// there by doubling steps before it halves, and touches only entries close
// to it.
static int32_t findPlace(uint64_t key) {
  auto ahead = [key](const op_entry &e) { return e.sort_key >= key; };
  int32_t low = 0, high = no_ops;  // the place lies in [low, high]
  int32_t from = std::min(last_place, no_ops);
  if (from < no_ops && ahead(op_array[from])) {
    low = from + 1;
    for (int32_t step = 1; low + step - 1 < high; step *= 2) {
      int32_t probe = low + step - 1;
      if (!ahead(op_array[probe])) {
        high = probe;
        break;
      }
      low = probe + 1;
    }
  } else {
    high = from;
    for (int32_t step = 1; high - step >= low; step *= 2) {
      int32_t probe = high - step;
      if (ahead(op_array[probe])) {
        low = probe + 1;
        break;
      }
      high = probe;
    }
  }
  if (low == high) return low;
  return static_cast<int32_t>(std::partition_point(op_array + low, op_array + high, ahead) -
                              op_array);
}

bool insertOpcode(std::string_view opcode, std::string_view mnemonic, std::string_view format,
                  int32_t cpu_level, int32_t modes) {
  return placeOpcode(opcode, mnemonic, format, cpu_level, modes) != nullptr;
}

bool insertOpcode(std::string_view opcode, std::string_view mnemonic, std::string_view format,
                  int32_t cpu_level, int32_t modes, uint64_t &key) {
  const op_entry *entry = placeOpcode(opcode, mnemonic, format, cpu_level, modes);
  if (entry == nullptr) return false;
  key = entry->sort_key;
  return true;
}


// Places a row: `whole` copies each field whole from texts that have 16 set
// bytes from their start. Two versions, so that each is one call deep.
template <bool whole>
static const op_entry *placeRow(std::string_view opcode, std::string_view mnemonic,
                                std::string_view format, int32_t cpu_level, int32_t modes) {
  int32_t nibble_count = 0;
  uint64_t key = keyOfOpcode<whole>(opcode, cpu_level, modes, nibble_count);
  int32_t place = findPlace(key);
  op_entry *entry = openGap(place);
  if (entry == nullptr) return nullptr;
  last_place = place;
  if constexpr (whole) {
    copyWholeText(entry->opcode, opcode);
    copyWholeText(entry->mnemonic, mnemonic);
    copyWholeText(entry->format, format);
  } else {
    copyText(entry->opcode, opcode);
    copyText(entry->mnemonic, mnemonic);
    copyText(entry->format, format);
  }
  entry->modes = modes;
  entry->cpu_level = cpu_level;
  entry->sort_key = key;
  entry->nibble_count = nibble_count;
  ++no_ops;
  return entry;
}

const op_entry *placeOpcode(std::string_view opcode, std::string_view mnemonic,
                            std::string_view format, int32_t cpu_level, int32_t modes) {
  return placeRow<false>(opcode, mnemonic, format, cpu_level, modes);
}

const op_entry *placeReadOpcode(std::string_view opcode, std::string_view mnemonic,
                                std::string_view format, int32_t cpu_level, int32_t modes) {
  return placeRow<true>(opcode, mnemonic, format, cpu_level, modes);
}
