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
#include "list_checks.hpp"
#include "byte_words.hpp"
#include "opcode_table.hpp"

namespace {
struct never_decoded {
  long line;      // the row's
  int32_t row;    // positions in the table
  int32_t first;  // the first row before it that takes its instructions
};

}  // namespace

bool takesAll(const row_shape &earlier, const row_shape &later) {
  uint64_t bits = 0;  // those of earlier's opcode nibbles
  for (int i = 0; i < 16; ++i)
    if ((earlier.mask >> i & 1) != 0) bits |= uint64_t{0xf} << (60 - 4 * i);
  return (earlier.mask & ~later.mask) == 0 && (later.value & bits) == earlier.value &&
         earlier.cpu_level <= later.cpu_level && (earlier.modes & later.modes) == later.modes &&
         (earlier.mask != later.mask || sameName(earlier, later));
}

// The bytes of a field before its terminator, zero after it, as two words:
// a word at a time, as each row of a cluster needs them.
static void loadName(const text_field &field, uint64_t (&name)[2]) {
  name[0] = loadWord(field.data());
  name[1] = loadWord(field.data() + 8);
  uint64_t zeros = zeroBytes(name[0]);
  name[0] &= bitsBelowFirst(zeros);
  name[1] &= zeros != 0 ? 0 : bitsBelowFirst(zeroBytes(name[1]));
}

// The shape of the row at `at`, whose noted row is `noted`.
static row_shape shapeAt(int32_t at, const noted_row &noted) {
  const op_entry &row = op_array[at];
  uint32_t mask = ((uint32_t{1} << row.nibble_count) - 1) & ~noted.unknown;
  row_shape shape{
      row.sort_key - keyAddend(row.cpu_level, row.modes), mask, row.cpu_level, row.modes, {0, 0}};
  loadName(row.mnemonic, shape.name);
  return shape;
}

// Clusters of more rows than this go to findTakersInCrowd. Measured on
// 20 000 rows in clusters of one opcode under k mnemonics, pair by pair costs
// 1.05 times its instructions at k = 8, 1.6 at 32 and 2.3 at 64; the usual
// clusters, the pairs of a branch pattern, cost less pair by pair.
static constexpr int32_t crowd_size = 8;

// Sets first[at] for each row of the cluster [start, end); noted_at gives
// the noted row of each position.
static bool findTakersInCluster(int32_t start, int32_t end, const int32_t *noted_at,
                                int32_t *first) {
  const int32_t size = end - start;
  row_shape nearby[crowd_size];
  owned<row_shape> crowd;
  if (size > crowd_size && !crowd.take(static_cast<size_t>(size))) return false;
  row_shape *shapes = size > crowd_size ? crowd.data : nearby;
  int32_t *taker = first + start;
  for (int32_t i = 0; i < size; ++i) shapes[i] = shapeAt(start + i, notedRow(noted_at[start + i]));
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

// The table's clusters of more than one row, as the start and end of each
// in `bounds`, or the whole table as one span when a key wrapped, which
// `wrapped` tells, and then sets every first[at] to -1 (findTakersInCluster
// sets those of the clusters). Returns the count of bounds.
static int32_t findClusters(int32_t count, int32_t *bounds, int32_t *first, bool &wrapped) {
  wrapped = false;
  // A wrapped key is below the most that the cpu level and modes add, so
  // such rows stand at the end of the table.
  constexpr uint64_t most_added = keyAddend(5, 3);
  for (int32_t at = count - 1; at >= 0 && op_array[at].sort_key <= most_added; --at)
    if (keyWrapped(op_array[at])) {
      wrapped = true;
      for (int32_t i = 0; i < count; ++i) first[i] = -1;
      bounds[0] = 0;
      bounds[1] = count;
      return 2;
    }
  int32_t bound_count = 0;
  for (int32_t at = 1; at < count; ++at) {
    if (op_array[at - 1].sort_key - op_array[at].sort_key > 2) continue;
    const int32_t start = at - 1;
    while (at + 1 < count && op_array[at].sort_key - op_array[at + 1].sort_key <= 2) ++at;
    bounds[bound_count++] = start;
    bounds[bound_count++] = at + 1;
  }
  return bound_count;
}

// Sets first[at] for each row of the clusters in `bounds`, and noted_at[at]
// there.
static bool findNeverDecoded(int32_t count, const int32_t *bounds, int32_t bound_count,
                             bool any_wrapped, int32_t *noted_at, int32_t *first) {
  if (!findNotedRows(noted_at, bounds, bound_count)) return false;
  if (!any_wrapped) {
    for (int32_t i = 0; i < bound_count; i += 2)
      if (!findTakersInCluster(bounds[i], bounds[i + 1], noted_at, first)) return false;
    return true;
  }
  // The clusters, then the rows whose keys wrapped, with every row's shape.
  for (int32_t start = 0, end = 1; start < count; start = end++) {
    while (end < count && op_array[end - 1].sort_key - op_array[end].sort_key <= 2) ++end;
    if (end - start > 1 && !findTakersInCluster(start, end, noted_at, first)) return false;
  }
  owned<row_shape> shapes;
  if (!shapes.take(static_cast<size_t>(count))) return false;
  for (int32_t at = 0; at < count; ++at) shapes.data[at] = shapeAt(at, notedRow(noted_at[at]));
  return findTakersOfWrappedRows(shapes.data, count, first);
}

// An opcode as the list wrote it, with each "?" that the writer may have
// turned into "0", in `written`.
static std::string_view writtenOpcode(int32_t at, const noted_row &noted, text_field &written) {
  const char *opcode = op_array[at].opcode.data();
  size_t length = strnlen(opcode, sizeof(text_field));
  for (size_t i = 0; i < length; ++i) written[i] = (noted.unknown >> i & 1) != 0 ? '?' : opcode[i];
  return std::string_view(written.data(), length);
}

static void warnOfRow(int32_t row, const noted_row &row_noted, int32_t first,
                      const noted_row &first_noted) {
  text_field row_opcode, first_opcode;
  reportNeverDecoded(
      {writtenOpcode(row, row_noted, row_opcode), op_array[row].mnemonic.data(), row_noted.line},
      {writtenOpcode(first, first_noted, first_opcode), op_array[first].mnemonic.data(),
       first_noted.line});
}

bool warnOfShadowedRows() {
  const int32_t count = no_ops;
  if (count == 0) return true;
  if (notedCount() != static_cast<size_t>(count)) std::abort();  // as in findNotedRows
  // The start and end of each cluster of more than one row: at most half the
  // rows start one, so `count` places hold them all.
  owned<int32_t> noted_positions, first, bounds;
  if (!noted_positions.take(static_cast<size_t>(count)) ||
      !first.take(static_cast<size_t>(count)) || !bounds.take(static_cast<size_t>(count) + 1))
    return false;
  const int32_t *noted_at = noted_positions.data;
  bool any_wrapped = false;
  const int32_t bound_count = findClusters(count, bounds.data, first.data, any_wrapped);
  // Without clusters, no row can take another's place.
  bool had_memory = bound_count == 0 || findNeverDecoded(count, bounds.data, bound_count, any_wrapped,
                                                         noted_positions.data, first.data);

  owned<never_decoded> found;
  size_t found_count = 0;
  if (had_memory) had_memory = found.take(static_cast<size_t>(count));
  for (int32_t b = 0; had_memory && b < bound_count; b += 2)
    for (int32_t at = bounds.data[b]; at < bounds.data[b + 1]; ++at)
      if (first.data[at] >= 0)
        found.data[found_count++] = {notedRow(noted_at[at]).line, at, first.data[at]};
  // In the order of the lines, and of the table within a line: often the
  // table's order is that already.
  auto inOrder = [](const never_decoded &a, const never_decoded &b) {
    return a.line != b.line ? a.line < b.line : a.row < b.row;
  };
  if (!std::is_sorted(found.data, found.data + found_count, inOrder))
    std::sort(found.data, found.data + found_count, inOrder);
  holdMessages();
  for (size_t i = 0; i < found_count; ++i)
    warnOfRow(found.data[i].row, notedRow(noted_at[found.data[i].row]), found.data[i].first,
              notedRow(noted_at[found.data[i].first]));
  releaseMessages();
  return had_memory;
}
