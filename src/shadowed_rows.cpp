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
// So E and R lie in one cluster of rows whose keys step down by at most 2;
// in most lists nearly every cluster is a single row, and the rows of each
// of the others are compared pair by pair. A key whose addition wrapped past
// 2^64 sorts among the smallest, after rows that may take it: those are
// looked for apart.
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
  uint32_t unknown;  // bit i: character i of the opcode is "?"
};

struct never_decoded {
  int32_t row;    // positions in the table
  int32_t first;  // the first row before it that takes its instructions
};

}  // namespace

static noted_row *noted = nullptr;
static size_t noted_count = 0, noted_room = 0;

bool noteRow(std::string_view opcode, uint64_t key, long line) {
  if (noted_count == noted_room) {
    size_t room = noted_room == 0 ? 256 : 2 * noted_room;
    if (room > SIZE_MAX / sizeof(noted_row)) return false;
    auto *grown = static_cast<noted_row *>(std::realloc(noted, room * sizeof(noted_row)));
    if (grown == nullptr) return false;
    noted = grown;
    noted_room = room;
  }
  // The table keeps 15 characters; the writer later turns each "?" into "0".
  uint32_t unknown = 0;
  for (size_t i = 0; i < opcode.size() && i < 15; ++i)
    if (opcode[i] == '?') unknown |= uint32_t{1} << i;
  noted[noted_count++] = {key, line, unknown};
  return true;
}

void forgetRows() {
  std::free(noted);
  noted = nullptr;
  noted_count = noted_room = 0;
}

bool takesAll(const row_shape &earlier, const row_shape &later) {
  uint64_t bits = 0;  // those of earlier's opcode nibbles
  for (int i = 0; i < 16; ++i)
    if ((earlier.mask >> i & 1) != 0) bits |= uint64_t{0xf} << (60 - 4 * i);
  return (earlier.mask & ~later.mask) == 0 && (later.value & bits) == earlier.value &&
         earlier.cpu_level <= later.cpu_level && (earlier.modes & later.modes) == later.modes &&
         (earlier.mask != later.mask ||
          std::strncmp(earlier.mnemonic, later.mnemonic, sizeof(text_field)) == 0);
}

// The table position of each noted row, as the table's own order gives it:
// descending keys, equal keys in the order in which they were noted.
static int32_t *table_order = nullptr;

static row_shape shapeAt(int32_t at) {
  const op_entry &row = op_array[at];
  uint32_t mask = ((uint32_t{1} << row.nibble_count) - 1) & ~noted[table_order[at]].unknown;
  return {row.sort_key - keyAddend(row.cpu_level, row.modes), mask, row.cpu_level, row.modes,
          row.mnemonic.data()};
}

// Clusters of more rows than this go to findTakersInCrowd: pair by pair,
// a cluster of n rows costs about n * n / 2 comparisons, and at 64 rows that
// is already more than the sorts and the table of masks that it uses.
static constexpr int32_t crowd_size = 64;

// Sets first[at] for each row of the cluster [start, end).
static bool findTakersInCluster(int32_t start, int32_t end, int32_t *first) {
  const int32_t size = end - start;
  row_shape nearby[crowd_size];
  owned_items<row_shape> crowd;
  if (size > crowd_size && !crowd.take(static_cast<size_t>(size))) return false;
  row_shape *shapes = size > crowd_size ? crowd.items : nearby;
  int32_t *taker = first + start;
  for (int32_t i = 0; i < size; ++i) shapes[i] = shapeAt(start + i);
  if (size > crowd_size) {
    if (!findTakersInCrowd(shapes, size, taker)) return false;
  } else {
    for (int32_t i = 0; i < size; ++i) {
      taker[i] = -1;
      for (int32_t j = 0; j < i && taker[i] < 0; ++j)
        if (takesAll(shapes[j], shapes[i])) taker[i] = j;
    }
  }
  for (int32_t i = 0; i < size; ++i)
    if (taker[i] >= 0) taker[i] += start;
  return true;
}

static bool keyWrapped(const op_entry &row) {
  return row.sort_key < keyAddend(row.cpu_level, row.modes);
}

static bool findNeverDecoded(int32_t count, int32_t *first) {
  bool any_wrapped = false;
  for (int32_t start = 0, end = 1; start < count; start = end++) {
    while (end < count && op_array[end - 1].sort_key - op_array[end].sort_key <= 2) ++end;
    first[start] = -1;
    if (end - start > 1 && !findTakersInCluster(start, end, first)) return false;
    for (int32_t at = start; at < end; ++at) any_wrapped = any_wrapped || keyWrapped(op_array[at]);
  }
  if (!any_wrapped) return true;
  owned_items<row_shape> shapes;
  if (!shapes.take(static_cast<size_t>(count))) return false;
  for (int32_t at = 0; at < count; ++at) shapes.items[at] = shapeAt(at);
  return findTakersOfWrappedRows(shapes.items, count, first);
}

static void reportNeverDecoded(int32_t row, long row_line, int32_t first, long first_line);

bool warnOfShadowedRows() {
  const int32_t count = no_ops;
  if (count == 0) return true;
  owned_items<int32_t> order, first;
  if (!order.take(static_cast<size_t>(count)) || !first.take(static_cast<size_t>(count)))
    return false;
  // A table that is not that of the noted rows is a fault of the caller,
  // which no list can cause.
  if (noted_count != static_cast<size_t>(count)) std::abort();
  for (int32_t i = 0; i < count; ++i) order.items[i] = i;
  std::sort(order.items, order.items + count, [](int32_t a, int32_t b) {
    return noted[a].key != noted[b].key ? noted[a].key > noted[b].key : a < b;
  });
  for (int32_t at = 0; at < count; ++at)
    if (noted[order.items[at]].key != op_array[at].sort_key) std::abort();
  table_order = order.items;
  bool had_memory = findNeverDecoded(count, first.items);

  owned_items<never_decoded> found;
  size_t found_count = 0;
  if (had_memory) had_memory = found.take(static_cast<size_t>(count));
  for (int32_t at = 0; had_memory && at < count; ++at)
    if (first.items[at] >= 0) found.items[found_count++] = {at, first.items[at]};
  auto lineOf = [](int32_t at) { return noted[table_order[at]].line; };
  std::sort(found.items, found.items + found_count,
            [&lineOf](const never_decoded &a, const never_decoded &b) {
              return lineOf(a.row) != lineOf(b.row) ? lineOf(a.row) < lineOf(b.row) : a.row < b.row;
            });
  holdMessages();
  for (size_t i = 0; i < found_count; ++i)
    reportNeverDecoded(found.items[i].row, lineOf(found.items[i].row), found.items[i].first,
                       lineOf(found.items[i].first));
  releaseMessages();
  table_order = nullptr;
  return had_memory;
}

// Appends `text` to the message being built.
static char *appendText(char *to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

// An opcode as the list wrote it, with each "?" that the writer may have
// turned into "0".
static char *appendOpcode(char *to, int32_t at) {
  const char *opcode = op_array[at].opcode.data();
  size_t length = strnlen(opcode, sizeof(text_field));
  uint32_t unknown = noted[table_order[at]].unknown;
  for (size_t i = 0; i < length; ++i) *to++ = (unknown >> i & 1) != 0 ? '?' : opcode[i];
  return to;
}

static void reportNeverDecoded(int32_t row, long row_line, int32_t first, long first_line) {
  // Four texts of at most 15 characters, the fixed words and a line number.
  char text[192], *to = text;
  to = appendOpcode(to, row);
  to = appendText(to, " ");
  to = appendText(to, op_array[row].mnemonic.data());
  to = appendText(to, " is never decoded: ");
  to = appendOpcode(to, first);
  to = appendText(to, " ");
  to = appendText(to, op_array[first].mnemonic.data());
  to = appendText(to, " at line ");
  char digits[24];
  size_t at = sizeof digits;
  for (long rest = first_line; rest != 0; rest /= 10)
    digits[--at] = static_cast<char>('0' + rest % 10);
  to = appendText(to, std::string_view(digits + at, sizeof digits - at));
  to = appendText(to, " comes first and matches each of its instructions");
  locateMessagesAt(row_line);
  reportWarningText(std::string_view(text, static_cast<size_t>(to - text)));
}
