// SPDX-License-Identifier: MIT
// Placement alone: 20 000 rows inserted into the table by insertOpcode,
// against the plain way of keeping such a table, a scan from the front for the
// first smaller key and a move of every later entry, on the same rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "opcode_table.hpp"

namespace {

constexpr int row_count = 20000;

struct row {
  std::string opcode;
  int32_t cpu_level;
  int32_t modes;
};

enum class order { ascending, descending, shuffled };

// Distinct opcodes of 2 to 12 nibbles with random CPU levels and modes, the
// same on every run.
std::vector<row> makeRows(order wanted) {
  std::mt19937_64 rng(20240514);
  const char hex[] = "0123456789abcdef";
  std::set<std::string> seen;
  std::vector<row> rows;
  while (rows.size() < row_count) {
    std::string opcode(1, hex[1 + rng() % 15]);
    for (size_t n = 1 + rng() % 11; n > 0; --n) opcode += hex[rng() % 16];
    if (!seen.insert(opcode).second) continue;
    rows.push_back({opcode, static_cast<int32_t>(rng() % 6), static_cast<int32_t>(1 + rng() % 3)});
  }
  auto key = [](const row &r) {
    int32_t nibbles;
    return makeSortKey(r.opcode, r.cpu_level, r.modes, nibbles);
  };
  if (wanted == order::shuffled) {
    std::shuffle(rows.begin(), rows.end(), rng);
  } else {
    std::sort(rows.begin(), rows.end(),
              [&](const row &a, const row &b) { return key(a) < key(b); });
    if (wanted == order::descending) std::reverse(rows.begin(), rows.end());
  }
  return rows;
}

void placeByTable(benchmark::State &state, order wanted) {
  const std::vector<row> rows = makeRows(wanted);
  for (auto _ : state) {
    if (!createTable()) {
      state.SkipWithError("out of memory");
      break;
    }
    for (const row &r : rows) insertOpcode(r.opcode, "m", "RX", r.cpu_level, r.modes);
    benchmark::DoNotOptimize(op_array);
  }
  releaseTable();
  state.SetItemsProcessed(state.iterations() * row_count);
}

// The front scan, kept apart from the real table: an array that holds its
// entries from index 0 and doubles from 256.
void placeByFrontScan(benchmark::State &state, order wanted) {
  const std::vector<row> rows = makeRows(wanted);
  for (auto _ : state) {
    int32_t capacity = 0, count = 0;
    op_entry *entries = nullptr;
    for (const row &r : rows) {
      if (count == capacity) {
        capacity = capacity == 0 ? 256 : capacity * 2;
        auto *grown = static_cast<op_entry *>(std::realloc(entries, sizeof(op_entry) * capacity));
        if (grown == nullptr) {
          std::free(entries);
          state.SkipWithError("out of memory");
          return;
        }
        entries = grown;
      }
      op_entry fresh;
      fresh.sort_key = makeSortKey(r.opcode, r.cpu_level, r.modes, fresh.nibble_count);
      copyText(fresh.opcode, r.opcode);
      copyText(fresh.mnemonic, "m");
      copyText(fresh.format, "RX");
      fresh.modes = r.modes;
      fresh.cpu_level = r.cpu_level;
      int32_t at = 0;
      while (at < count && entries[at].sort_key >= fresh.sort_key) ++at;
      std::memmove(entries + at + 1, entries + at, sizeof(op_entry) * (count - at));
      entries[at] = fresh;
      ++count;
    }
    benchmark::DoNotOptimize(entries);
    std::free(entries);
  }
  state.SetItemsProcessed(state.iterations() * row_count);
}

}  // namespace

BENCHMARK_CAPTURE(placeByTable, ascending, order::ascending)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(placeByFrontScan, ascending, order::ascending)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(placeByTable, descending, order::descending)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(placeByFrontScan, descending, order::descending)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(placeByTable, shuffled, order::shuffled)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(placeByFrontScan, shuffled, order::shuffled)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
