// SPDX-License-Identifier: MIT
// The takers of rows whose keys wrapped past 2^64.
//
// Such a row R sorts among the smallest keys, after rows of smaller opcode
// values that may take it, so the clusters of keys do not find those. Its
// value lies within 1 283 (the most that the cpu level and modes add) below
// 2^64: nibbles 0 to 12 are f, nibble 13 is a to f, and only nibbles 13 to
// 15 tell two such rows apart. A row E takes R only when each of its opcode
// nibbles 0 to 12 is an f; then what decides is its mask and values in
// nibbles 13 to 15, among R's, its cpu level and modes, and, when its mask is
// R's, its mnemonic. The candidates are sorted into segments of one low part
// (the mask and values of nibbles 13 to 15), and for each segment the first
// row of each cpu level and modes is kept; each wrapped row then looks up
// the segments of the eight subsets of its own low mask.
#include <algorithm>
#include <cstring>

#include "opcode_table.hpp"
#include "shadowed_rows.hpp"

namespace {
// Rows of one low part: all whose nibbles 0 to 12 are not all opcode nibbles
// (kind 0), all whose are (kind 1), and those of them under one mnemonic
// (kind 2).
struct segment {
  uint32_t low;  // the mask of nibbles 13 to 15, then their values
  int32_t kind;
  uint64_t name[2];      // kind 2 only
  int32_t first[6][4];   // by cpu level, the first row of that level or below, by modes
};
}  // namespace

static constexpr uint32_t high_mask = (uint32_t{1} << 13) - 1;  // nibbles 0 to 12

static uint32_t lowPart(const row_shape &row) {
  return (row.mask >> 13 & 7) << 12 | static_cast<uint32_t>(row.value & 0xfff);
}

// Whether each opcode nibble among nibbles 0 to 12 is an f.
static bool mayTakeWrapped(const row_shape &row) {
  for (int i = 0; i < 13; ++i)
    if ((row.mask >> i & 1) != 0 && (row.value >> (60 - 4 * i) & 0xf) != 0xf) return false;
  return true;
}

static int compareSegments(uint32_t low, int32_t kind, const uint64_t (&name)[2],
                           const segment &s) {
  if (low != s.low) return low < s.low ? -1 : 1;
  if (kind != s.kind) return kind < s.kind ? -1 : 1;
  return kind == 2 ? compareNames(name, s.name) : 0;
}

static const segment *findSegment(const segment *segments, size_t count, uint32_t low,
                                  int32_t kind, const uint64_t (&name)[2]) {
  const segment *found = std::lower_bound(
      segments, segments + count, 0, [&](const segment &s, int) {
        return compareSegments(low, kind, name, s) > 0;
      });
  return found != segments + count && compareSegments(low, kind, name, *found) == 0 ? found
                                                                                      : nullptr;
}

bool findTakersOfWrappedRows(const row_shape *rows, int32_t count, int32_t *first) {
  owned<int32_t> order;
  owned<segment> segments;
  if (!order.take(static_cast<size_t>(count)) || !segments.take(3 * static_cast<size_t>(count)))
    return false;
  int32_t candidates = 0;
  for (int32_t at = 0; at < count; ++at)
    if (mayTakeWrapped(rows[at])) order.data[candidates++] = at;
  auto full = [rows](int32_t at) { return (rows[at].mask & high_mask) == high_mask; };
  std::sort(order.data, order.data + candidates, [&](int32_t a, int32_t b) {
    if (lowPart(rows[a]) != lowPart(rows[b])) return lowPart(rows[a]) < lowPart(rows[b]);
    if (full(a) != full(b)) return full(b);
    int names = full(a) ? compareNames(rows[a].name, rows[b].name) : 0;
    return names != 0 ? names < 0 : a < b;
  });
  // Each row goes into its segment of kind 0, or into those of kinds 1 and 2.
  size_t segment_count = 0;
  auto addTo = [&](int32_t kind, int32_t at) {
    uint32_t low = lowPart(rows[at]);
    const uint64_t none[2] = {0, 0};
    const uint64_t(&name)[2] = kind == 2 ? rows[at].name : none;
    segment *last = segment_count > 0 ? &segments.data[segment_count - 1] : nullptr;
    if (last == nullptr || compareSegments(low, kind, name, *last) != 0) {
      last = &segments.data[segment_count++];
      *last = {low, kind, {name[0], name[1]}, {}};
      std::memset(last->first, 0xff, sizeof last->first);
    }
    for (int32_t level = rows[at].cpu_level; level < 6; ++level)
      keepFirst(last->first[level][rows[at].modes], at);
  };
  for (int32_t i = 0; i < candidates; ++i) {
    int32_t at = order.data[i];
    if (!full(at)) addTo(0, at);
  }
  for (int32_t i = 0; i < candidates; ++i) {
    int32_t at = order.data[i];
    if (full(at)) addTo(1, at);
  }
  for (int32_t i = 0; i < candidates; ++i) {
    int32_t at = order.data[i];
    if (full(at)) addTo(2, at);
  }
  std::sort(segments.data, segments.data + segment_count, [](const segment &a, const segment &b) {
    return compareSegments(a.low, a.kind, a.name, b) < 0;
  });

  for (int32_t at = 0; at < count; ++at) {
    const row_shape &row = rows[at];
    if (row.value + keyAddend(row.cpu_level, row.modes) >= row.value) continue;
    uint32_t own = row.mask >> 13 & 7;
    for (uint32_t sub = own;; sub = (sub - 1) & own) {
      uint64_t bits = 0;  // of the nibbles 13 to 15 in `sub`
      for (int i = 0; i < 3; ++i)
        if ((sub >> i & 1) != 0) bits |= uint64_t{0xf} << (8 - 4 * i);
      uint32_t low = sub << 12 | static_cast<uint32_t>(row.value & bits);
      for (int32_t kind = 0; kind < 3; ++kind) {
        // Kind 1 has fewer nibbles than R only below R's own low mask; at
        // it, only R's mnemonic takes R.
        if (kind == (sub == own ? 1 : 2)) continue;
        const segment *found = findSegment(segments.data, segment_count, low, kind, row.name);
        if (found == nullptr) continue;
        for (int32_t modes = 1; modes <= 3; ++modes) {
          int32_t candidate = found->first[row.cpu_level][modes];
          if ((modes & row.modes) == row.modes && candidate < at) keepFirst(first[at], candidate);
        }
      }
      if (sub == 0) break;
    }
  }
  return true;
}
