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

bool takesAll(const row_shape &earlier, const row_shape &later) {
  uint64_t bits = 0;  // those of earlier's opcode nibbles
  for (int i = 0; i < 16; ++i)
    if ((earlier.mask >> i & 1) != 0) bits |= uint64_t{0xf} << (60 - 4 * i);
  return (earlier.mask & ~later.mask) == 0 && (later.value & bits) == earlier.value &&
         earlier.cpu_level <= later.cpu_level && (earlier.modes & later.modes) == later.modes &&
         (earlier.mask != later.mask || sameName(earlier, later));
}

// Clusters of more rows than this go to findTakersInCrowd. Measured on
// 20 000 rows in clusters of one opcode under k mnemonics, pair by pair costs
// 1.05 times its instructions at k = 8, 1.6 at 32 and 2.3 at 64; the usual
// clusters, the pairs of a branch pattern, cost less pair by pair.
static constexpr int32_t crowd_size = 8;

// Adds the rows of the cluster [start, end) that a row before them takes to
// `found`, as findTakersInCrowd does.
static bool findTakersInCluster(int32_t start, int32_t end, const int32_t *noted_at,
                                found_rows &found) {
  const int32_t size = end - start;
  if (size > crowd_size) return findTakersInCrowd(start, size, noted_at, found);
  row_shape shapes[crowd_size];
  for (int32_t i = 0; i < size; ++i) shapes[i] = shapeAt(start + i, unknownAt(noted_at, start + i));
  for (int32_t i = 1; i < size; ++i)
    for (int32_t j = 0; j < i; ++j)
      if (takesAll(shapes[j], shapes[i])) {
        if (!addFound(found, start + i, start + j)) return false;
        break;
      }
  return true;
}

static bool keyWrapped(const op_entry &row) {
  return row.sort_key < keyAddend(row.cpu_level, row.modes);
}

// The table's clusters of more than one row, as the start and end of each
// in `bounds`, or the whole table as one span when a key wrapped, which
// `wrapped` tells. Returns the count of bounds.
static int32_t findClusters(int32_t count, int32_t *bounds, bool &wrapped) {
  wrapped = false;
  // A wrapped key is below the most that the cpu level and modes add, so
  // such rows stand at the end of the table.
  constexpr uint64_t most_added = keyAddend(5, 3);
  for (int32_t at = count - 1; at >= 0 && op_array[at].sort_key <= most_added; --at)
    if (keyWrapped(op_array[at])) {
      wrapped = true;
      bounds[0] = 0;
      bounds[1] = count;
      return 2;
    }
  int32_t bound_count = 0;
  const op_entry *const rows = op_array, *const end = op_array + count;
  for (const op_entry *row = rows + 1; row < end; ++row) {
    if (row[-1].sort_key - row->sort_key > 2) continue;
    bounds[bound_count++] = static_cast<int32_t>(row - 1 - rows);
    uint64_t key = row->sort_key;
    while (++row != end && key - row->sort_key <= 2) key = row->sort_key;
    bounds[bound_count++] = static_cast<int32_t>(row - rows);
    if (row == end) break;
  }
  return bound_count;
}

// Whether a row of the table's span [start, end) may have a "?": only then
// are its noted rows needed for its shapes.
static bool mayHaveUnknown(int32_t start, int32_t end) {
  for (int32_t at = start; at < end; ++at)
    if ((at == start || op_array[at].sort_key != op_array[at - 1].sort_key) &&
        mayHold(noted_rows.unknown_keys, op_array[at].sort_key))
      return true;
  return false;
}

// Finds the never-decoded rows of the clusters in `bounds`, and the noted
// row at each table position that names one, in noted_at.
static bool findNeverDecoded(const int32_t *bounds, int32_t bound_count, int32_t *noted_at,
                             found_rows &found) {
  // The clusters whose shapes need their noted rows first, and those whose
  // found rows need them after.
  owned<int32_t> before, after;
  int32_t before_count = 0, after_count = 0;
  if (!before.take(static_cast<size_t>(bound_count)) ||
      !after.take(static_cast<size_t>(bound_count)))
    return false;
  for (int32_t b = 0; b < bound_count; b += 2) {
    if (noted_rows.any_unknown && mayHaveUnknown(bounds[b], bounds[b + 1])) {
      before.data[before_count++] = bounds[b];
      before.data[before_count++] = bounds[b + 1];
    }
  }
  if (!findNotedRows(noted_at, before.data, before_count)) return false;
  for (int32_t b = 0, mapped = 0; b < bound_count; b += 2) {
    const int32_t start = bounds[b], end = bounds[b + 1];
    const bool known = mapped < before_count && before.data[mapped] == start;
    if (known) mapped += 2;
    const size_t found_before = found.count;
    if (!findTakersInCluster(start, end, known ? noted_at : nullptr, found)) return false;
    if (found.count > found_before && !known) {
      after.data[after_count++] = start;
      after.data[after_count++] = end;
    }
  }
  return findNotedRows(noted_at, after.data, after_count);
}

// The same for a table where a key wrapped: the clusters, then the rows
// whose keys wrapped, with every row's shape.
static bool findNeverDecodedWrapped(int32_t count, int32_t *noted_at, found_rows &found) {
  const int32_t whole[2] = {0, count};
  const bool known = noted_rows.any_unknown;
  if (known && !findNotedRows(noted_at, whole, 2)) return false;
  const int32_t *unknown_from = known ? noted_at : nullptr;
  for (int32_t start = 0, end = 1; start < count; start = end++) {
    while (end < count && op_array[end - 1].sort_key - op_array[end].sort_key <= 2) ++end;
    if (end - start > 1 && !findTakersInCluster(start, end, unknown_from, found)) return false;
  }
  owned<int32_t> first;
  owned<row_shape> shapes;
  if (!first.take(static_cast<size_t>(count)) || !shapes.take(static_cast<size_t>(count)))
    return false;
  for (int32_t at = 0; at < count; ++at) {
    first.data[at] = -1;
    shapes.data[at] = shapeAt(at, unknownAt(unknown_from, at));
  }
  for (size_t i = 0; i < found.count; ++i) first.data[found.rows.data[i].row] = found.rows.data[i].first;
  if (!findTakersOfWrappedRows(shapes.data, count, first.data)) return false;
  found.count = 0;
  for (int32_t at = 0; at < count; ++at)
    if (first.data[at] >= 0 && !addFound(found, at, first.data[at])) return false;
  return known || found.count == 0 || findNotedRows(noted_at, whole, 2);
}

// An opcode as the list wrote it, with each "?" that the writer may have
// turned into "0", in `written`.
static std::string_view writtenOpcode(int32_t at, const noted_row &noted, text_field &written) {
  const char *opcode = op_array[at].opcode.data();
  size_t length = strnlen(opcode, sizeof(text_field));
  for (size_t i = 0; i < length; ++i) written[i] = (noted.unknown >> i & 1) != 0 ? '?' : opcode[i];
  return std::string_view(written.data(), length);
}

static void warnOfRow(int32_t row, int32_t row_noted, int32_t first, int32_t first_noted) {
  text_field row_opcode, first_opcode;
  const noted_place row_place = notedPlace(row_noted), first_place = notedPlace(first_noted);
  reportNeverDecoded(
      {writtenOpcode(row, notedRow(row_noted), row_opcode), op_array[row].mnemonic.data(),
       row_place.line, row_place.column_offset},
      {writtenOpcode(first, notedRow(first_noted), first_opcode), op_array[first].mnemonic.data(),
       first_place.line, first_place.column_offset});
}

bool warnOfShadowedRows() {
  const int32_t count = no_ops;
  if (count == 0) return true;
  if (notedCount() != static_cast<size_t>(count)) std::abort();  // as in findNotedRows
  // The start and end of each cluster of more than one row: at most half the
  // rows start one, so `count` places hold them all.
  owned<int32_t> noted_positions, bounds;
  if (!bounds.take(static_cast<size_t>(count) + 1)) return false;
  bool wrapped = false;
  const int32_t bound_count = findClusters(count, bounds.data, wrapped);
  found_rows found;
  // Without clusters, no row can take another's place.
  bool had_memory = true;
  if (bound_count > 0) {
    had_memory = noted_positions.take(static_cast<size_t>(count)) &&
                 (wrapped ? findNeverDecodedWrapped(count, noted_positions.data, found)
                          : findNeverDecoded(bounds.data, bound_count, noted_positions.data, found));
  }
  const int32_t *noted_at = noted_positions.data;
  never_decoded *rows = found.rows.data;
  if (!had_memory) found.count = 0;
  for (size_t i = 0; i < found.count; ++i) rows[i].line = notedPlace(noted_at[rows[i].row]).line;
  // In the order of the lines, and of the table within a line: often the
  // table's order is that already.
  auto inOrder = [](const never_decoded &a, const never_decoded &b) {
    return a.line != b.line ? a.line < b.line : a.row < b.row;
  };
  if (!std::is_sorted(rows, rows + found.count, inOrder)) std::sort(rows, rows + found.count, inOrder);
  holdMessages();
  for (size_t i = 0; i < found.count; ++i)
    warnOfRow(rows[i].row, noted_at[rows[i].row], rows[i].first, noted_at[rows[i].first]);
  releaseMessages();
  return had_memory;
}
