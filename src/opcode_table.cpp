// The opcode table: one contiguous array in final order at every moment.
//
// Instruction lists are usually written in ascending opcode order, so most
// new rows belong at the front. The allocation therefore keeps free room
// before the first entry as well as after the last, and an insertion moves
// whichever side of its place holds fewer entries.
#include "opcode_table.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

op_entry *op_array = nullptr;
int32_t no_ops = 0;
int32_t max_ops = 0;

static op_entry *op_storage = nullptr;  // the allocation op_array points into

static constexpr int32_t initial_ops = 256;

static void placeCentred(op_entry *storage, const op_entry *entries) {
  op_entry *first = storage + (max_ops - no_ops) / 2;
  if (no_ops > 0) std::memmove(first, entries, sizeof(op_entry) * no_ops);
  op_array = first;
}

void releaseTable() {
  std::free(op_storage);
  op_storage = op_array = nullptr;
  no_ops = max_ops = 0;
}

bool createTable() {
  releaseTable();
  op_storage = static_cast<op_entry *>(std::malloc(sizeof(op_entry) * initial_ops));
  if (op_storage == nullptr) return false;
  max_ops = initial_ops;
  op_array = op_storage + initial_ops / 2;
  return true;
}

static bool growTable() {
  if (max_ops > INT32_MAX / 2) return false;
  auto *storage = static_cast<op_entry *>(std::malloc(sizeof(op_entry) * max_ops * 2));
  if (storage == nullptr) return false;
  max_ops *= 2;
  placeCentred(storage, op_array);
  std::free(op_storage);
  op_storage = storage;
  return true;
}

static int nibbleValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c == '?') return 0;
  return -1;
}

uint64_t makeSortKey(std::string_view opcode, int32_t cpu_level, int32_t modes,
                     int32_t &nibble_count) {
  uint64_t key = 0;
  int32_t count = 0;
  for (char c : opcode.substr(0, 16)) {
    int value = nibbleValue(c);
    if (value < 0) break;
    key = key * 16 + static_cast<uint64_t>(value);
    ++count;
  }
  // A count of 0 must not shift: a shift by all 64 bits is undefined.
  if (count > 0) key <<= 4 * (16 - count);
  nibble_count = count;
  return key + static_cast<uint64_t>(cpu_level) * 256 + static_cast<uint64_t>(modes);
}

void copyText(text_field &field, std::string_view text) {
  size_t n = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), n);
  field[n] = '\0';
}

// Opens a gap at index `at` and returns it.
static op_entry *openGap(int32_t at) {
  if (no_ops == max_ops && !growTable()) return nullptr;
  int32_t room_before = static_cast<int32_t>(op_array - op_storage);
  int32_t room_after = max_ops - room_before - no_ops;
  bool move_before = at <= no_ops - at;
  if (move_before ? room_before == 0 : room_after == 0) {
    placeCentred(op_storage, op_array);
    room_before = static_cast<int32_t>(op_array - op_storage);
    room_after = max_ops - room_before - no_ops;
  }
  // With a single free place, centring leaves it after the entries.
  if (move_before && room_before == 0) move_before = false;
  if (move_before) {
    std::memmove(op_array - 1, op_array, sizeof(op_entry) * at);
    --op_array;
  } else {
    std::memmove(op_array + at + 1, op_array + at, sizeof(op_entry) * (no_ops - at));
  }
  return op_array + at;
}

bool insertOpcode(std::string_view opcode, std::string_view mnemonic,
                  std::string_view format, int32_t cpu_level, int32_t modes) {
  int32_t nibble_count = 0;
  uint64_t key = makeSortKey(opcode, cpu_level, modes, nibble_count);
  // The first entry with a smaller key; equal keys stay ahead of the new one.
  const op_entry *place = std::partition_point(
      op_array, op_array + no_ops, [key](const op_entry &e) { return e.sort_key >= key; });
  op_entry *entry = openGap(static_cast<int32_t>(place - op_array));
  if (entry == nullptr) return false;
  copyText(entry->opcode, opcode);
  copyText(entry->mnemonic, mnemonic);
  copyText(entry->format, format);
  entry->modes = modes;
  entry->cpu_level = cpu_level;
  entry->sort_key = key;
  entry->nibble_count = nibble_count;
  ++no_ops;
  return true;
}
