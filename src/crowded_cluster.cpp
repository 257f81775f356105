// SPDX-License-Identifier: MIT
// The takers in one large cluster of rows, in about n log n.
//
// Compared pair by pair, a cluster of n rows costs n * n / 2 comparisons: a
// list of one opcode under 40 000 mnemonics would cost 800 million. Here the
// rows are walked by group, each of one opcode value and cpu level, every
// group's rows in table order; the table's order is that of the groups
// already, but where a cpu level outweighs a difference of values, and only
// then are the rows sorted. A row of the same opcode nibbles takes another
// only under the same mnemonic, so the rows of one value, cpu level, mask and
// mnemonic are gathered by a hash of all that, with the first of them under
// each modes, which is the first taker of the later ones. A row of fewer
// opcode nibbles takes one of more when its mask is a subset of the other's:
// while a group has few shapes (masks and modes), each row is compared with
// the first row of each shape before it; with more, tables of all 2^16
// masks give the first row so far whose mask lies within a row's, in at most
// some 512 steps for each row. The rows of one shape that follow one
// another (the whole crowd, in a list of one opcode under many mnemonics)
// have the same takers of fewer nibbles, which are looked for once for them
// all; and while none has such a taker, the names that are new to the hash,
// nearly all of them, are placed by a loop of their own.
#include <algorithm>
#include <cstring>

#include "keyed_hash.hpp"
#include "shadowed_rows.hpp"

namespace {
// The rows of one opcode value, cpu level, mask and mnemonic, once there
// are two of them.
struct namesakes {
  int32_t by_modes[3];  // the first under each modes (1 to 3), or -1
};

// A slot of the hash of names: free, one row, or the namesakes of several.
struct name_slot {
  uint32_t tag;  // bits of the hash that the slot's place does not tell
  int32_t ref;   // 0 free; the one row's position plus 1; or minus its namesakes' index plus 1
};

// What the walk holds of the rows of a crowd.
struct crowd_walk {
  int32_t start, size;       // of the crowd in the table
  const int32_t *noted_at;   // as for unknownAt
  found_rows *found;         // where the rows taken go
  name_slot *slots;          // the hash of names, and after it the room for groups
  hash_key key;              // of this walk's hash
  size_t last_slot;          // the count of slots less 1
  int slot_shift;            // takes a hash to its slot
  namesakes *groups;         // room for half the rows, when two share a name
  int32_t group_count;
};
}  // namespace

static constexpr size_t mask_count = size_t{1} << 16;

// The slots of a hash of names that fit in 64 KiB: the allocator clears so
// few in place, and they are worth no saving of pages.
static constexpr size_t paged_slots = 8192;
// The slots in a page of 4 KiB.
static constexpr size_t page_slots = 4096 / sizeof(name_slot);
// The room of slots and groups, in slots, that a crowd has on the stack.
static constexpr size_t small_room = 256;

// Groups of more shapes (masks and modes) than this go through tables of
// all masks, one for each modes; with fewer, each row is compared with the
// first row of each shape before it.
static constexpr int32_t listed_shapes = 64;

// The tables come in two kinds, over the same entries. Closed, each mask's
// entry holds the first row whose mask lies within it: a row covers the
// masks over its own, down to those that an earlier row covers, so that a
// group costs up to some 3 * 2^16 * 16 steps, however many rows it has. By
// bytes, the entry of (high, low) holds the first row whose mask has the low
// byte `low` and a high byte under `high`: a row sets the entries of its low
// byte under every high byte over its own, and finds its subsets in the
// entries of its high byte under every low byte under its own, up to 512
// steps a row. A group of more rows than this is closed, a smaller one by
// bytes, so that no row costs more than some 512 steps. As a subset is a
// subset whatever the order of the bits, the masks of a group go by bytes
// swapped when its first shapes say that this costs less: a short opcode
// has its known nibbles in the low byte, and sets 256 entries unswapped.
static constexpr int32_t closed_group_rows = 3 * (1 << 20) / 512;

static subset_entry *subsetsOf(found_rows &found, int32_t modes) {
  return found.subsets.data + (static_cast<size_t>(modes - 1) << 16);
}

static int32_t *strictFirstsOf(found_rows &found, int32_t modes) {
  return found.strict_firsts.data + (static_cast<size_t>(modes - 1) << 16);
}

static void coverSupersets(subset_entry *table, uint32_t stamp, uint32_t mask, int32_t at) {
  if (table[mask].stamp == stamp) return;
  table[mask] = {stamp, at};
  for (uint32_t bit = 1; bit < mask_count; bit <<= 1)
    if ((mask & bit) == 0) coverSupersets(table, stamp, mask | bit, at);
}

static void addByBytes(subset_entry *table, int32_t *strict_firsts, uint32_t stamp, uint32_t mask,
                       int32_t at) {
  const uint32_t high = mask >> 8, low = mask & 0xff;
  for (uint32_t over = high; over < 256; over = (over + 1) | high) {
    const uint32_t place = over << 8 | low;
    subset_entry &entry = table[place];
    int32_t &strict_first = strict_firsts[place];
    if (entry.stamp != stamp) {
      entry = {stamp, at};
      strict_first = -1;
    }
    if (over != high && strict_first < 0) strict_first = at;
  }
}

namespace {
// The shapes of the group being walked, and its takers of fewer nibbles.
// While they are few, each is one word, its mask in the low 16 bits and the
// modes that it lacks above them: a shape's word lies within a row's exactly
// when its mask lies within the row's and its modes include the row's.
struct group_shapes {
  uint32_t words[listed_shapes];
  int32_t firsts[listed_shapes];  // the first row of each shape, ascending
  int32_t count;
  int32_t start;  // the walk's first row of the group
  int32_t rows;   // of the group, once its list is full; 0 before
  bool in_table;
  bool swapped;   // its masks go into the tables by bytes with their bytes swapped
};
}  // namespace

// The list is read by blocks of shapes, the last filled up with a word that
// lies within no row's and is no row's.
static constexpr int32_t shape_block = 4;
static constexpr uint32_t no_shape = ~0U;

static uint32_t shapeWord(uint32_t mask, int32_t modes) {
  return mask | (~static_cast<uint32_t>(modes) & 3U) << 16;
}

static uint32_t maskOfWord(uint32_t word) { return word & 0xffffU; }
static int32_t modesOfWord(uint32_t word) { return static_cast<int32_t>(~word >> 16 & 3U); }

static uint32_t swappedBytes(uint32_t mask) { return (mask & 0xff) << 8 | mask >> 8; }

static uint32_t bitsIn(uint32_t byte) {
  uint32_t count = 0;
  for (; byte != 0; byte &= byte - 1) ++count;
  return count;
}

// The steps that the mask of a shape costs by bytes.
static uint32_t stepsByBytes(uint32_t mask) {
  return (1U << (8 - bitsIn(mask >> 8))) + (1U << bitsIn(mask & 0xff));
}

// Whether the group's masks cost fewer steps by bytes with their bytes
// swapped, as far as its listed shapes tell.
static bool costsLessSwapped(const group_shapes &group) {
  uint32_t straight = 0, swapped = 0;
  for (int32_t s = 0; s < group.count; ++s) {
    straight += stepsByBytes(maskOfWord(group.words[s]));
    swapped += stepsByBytes(swappedBytes(maskOfWord(group.words[s])));
  }
  return swapped < straight;
}

static void addToTable(found_rows &found, const group_shapes &group, int32_t modes, uint32_t mask,
                       int32_t at) {
  if (group.rows > closed_group_rows)
    coverSupersets(subsetsOf(found, modes), found.stamp, mask, at);
  else
    addByBytes(subsetsOf(found, modes), strictFirstsOf(found, modes), found.stamp,
               group.swapped ? swappedBytes(mask) : mask, at);
}

// The first row of the group in the tables whose mask is a strict subset of
// `mask`, under modes that include `modes`, or -1.
static int32_t firstInTable(found_rows &found, const group_shapes &group, uint32_t mask,
                            int32_t modes) {
  int32_t first = -1;
  for (int32_t m = 1; m <= 3; ++m) {
    if ((m & modes) != modes) continue;
    const subset_entry *table = subsetsOf(found, m);
    const int32_t *strict_firsts = strictFirstsOf(found, m);
    if (group.rows > closed_group_rows) {
      for (uint32_t bit = 1; bit <= mask; bit <<= 1)
        if ((mask & bit) != 0 && table[mask & ~bit].stamp == found.stamp)
          keepFirst(first, table[mask & ~bit].first);
      continue;
    }
    const uint32_t bytes = group.swapped ? swappedBytes(mask) : mask;
    const uint32_t high = bytes & 0xff00, low = bytes & 0xff;
    for (uint32_t under = low;; under = (under - 1) & low) {
      const subset_entry &entry = table[high | under];
      if (entry.stamp == found.stamp) keepFirst(first, under == low ? strict_firsts[high | under] : entry.first);
      if (under == 0) break;
    }
  }
  return first;
}

// Whether a listed shape lies within `word` under another mask.
static bool shapeWithin(uint32_t listed, uint32_t word) {
  return ((listed & ~word) == 0) & (((listed ^ word) & 0xffffU) != 0);
}

// The first listed shape within `word` of another mask, or listed_shapes;
// `known` tells whether `word` is listed. Shapes are listed in the order of
// their first rows, so the first shape found is that of the first row. Most
// rows have none: the list is first read with no branch on its shapes, so
// that the loop runs a few shapes at a time, and only when some shape lies
// within is it read again for the first.
static int32_t firstShapeWithin(const group_shapes &group, uint32_t word, bool &known) {
  uint32_t same = 0, within = 0;
  // Whole blocks of shapes, the last padded with no_shape, which matches
  // nothing: a loop of a fixed step that the compiler runs lanes at a time.
  const int32_t end = (group.count + shape_block - 1) / shape_block * shape_block;
  for (int32_t s = 0; s < end; ++s) {
    const uint32_t listed = group.words[s], other = listed ^ word;
    same |= static_cast<uint32_t>(other == 0);
    within |= static_cast<uint32_t>(shapeWithin(listed, word));
  }
  known = same != 0;
  if (within == 0) return listed_shapes;
  int32_t first = 0;
  while (!shapeWithin(group.words[first], word)) ++first;
  return first;
}

// The first row of the group before `at` whose mask is a strict subset of
// `mask`, under modes that include `modes`, or -1; notes the row's shape.
static bool findFewerNibbles(crowd_walk &walk, group_shapes &group, uint32_t mask, int32_t modes,
                             int32_t at, int32_t &taker) {
  taker = -1;
  found_rows &found = *walk.found;
  if (!group.in_table) {
    const uint32_t word = shapeWord(mask, modes);
    bool known = false;
    const int32_t within = firstShapeWithin(group, word, known);
    if (within < group.count) taker = group.firsts[within];
    if (known) return true;
    if (group.count < listed_shapes) {
      if (group.count % shape_block == 0)
        std::fill_n(group.words + group.count, shape_block, no_shape);
      group.words[group.count] = word;
      group.firsts[group.count++] = at;
      return true;
    }
    // Many shapes: the list would make the group quadratic. calloc's zeros
    // are stale entries: stamps start at 1.
    if (found.subsets.data == nullptr &&
        (found.subsets.data = static_cast<subset_entry *>(std::calloc(3 * mask_count, sizeof(subset_entry)))) ==
            nullptr)
      return false;
    // Each is set with its entry's stamp, before it is read.
    if (found.strict_firsts.data == nullptr && !found.strict_firsts.take(3 * mask_count)) return false;
    ++found.stamp;
    group.swapped = costsLessSwapped(group);
    for (int32_t s = 0; s < group.count; ++s)
      addToTable(found, group, modesOfWord(group.words[s]), maskOfWord(group.words[s]), group.firsts[s]);
    group.in_table = true;
  } else {
    taker = firstInTable(found, group, mask, modes);
  }
  addToTable(found, group, modes, mask, at);
  return true;
}

// A hash whose top bits are its slot and whose top 32 its tag.
static uint64_t hashOfName(const hash_key &key, uint64_t seed, const uint64_t (&name)[2]) {
  return hashOfWords(key, seed ^ name[0], name[1]);
}

// The seed of the hash of a row's name: its opcode value, cpu level and mask.
static uint64_t seedOf(const row_shape &row) {
  return (row.value ^ (uint64_t{row.mask} << 32 | static_cast<uint32_t>(row.cpu_level))) *
         0xc2b2ae3d27d4eb4fULL;
}

// Whether the rows of `slot` have the value, cpu level, mask and mnemonic of
// `row`.
static bool sameRows(const crowd_walk &walk, const name_slot &slot, const row_shape &row) {
  int32_t one = slot.ref - 1;
  if (slot.ref < 0) {
    const int32_t *by_modes = walk.groups[-slot.ref - 1].by_modes;
    one = std::max(by_modes[0], std::max(by_modes[1], by_modes[2]));
  }
  const row_shape other = shapeAt(one, unknownAt(walk.noted_at, one));
  return other.value == row.value && other.cpu_level == row.cpu_level && other.mask == row.mask &&
         sameName(other, row);
}

// Lowers `taker` to the first row of `slot` under modes that include the
// row's, and notes the row `at` among them.
static bool joinNamesakes(crowd_walk &walk, name_slot &slot, int32_t modes, int32_t at,
                          int32_t &taker) {
  if (slot.ref > 0) {
    // The second row of the name: its rows are kept by modes from now on.
    const int32_t one = slot.ref - 1;
    namesakes &group = walk.groups[walk.group_count];
    group = {{-1, -1, -1}};
    group.by_modes[op_array[one].modes - 1] = one;
    slot.ref = -++walk.group_count;
  }
  // Rows come in table order: the first of each modes is the one kept.
  int32_t *by_modes = walk.groups[-slot.ref - 1].by_modes;
  for (int32_t m = 1; m <= 3; ++m)
    if ((m & modes) == modes) keepFirst(taker, by_modes[m - 1]);
  if (by_modes[modes - 1] < 0) by_modes[modes - 1] = at;
  return true;
}

// The rare case of a probe: a slot whose tag is that of the row `at`, whose
// first taker of fewer nibbles is `taker`. Returns the row's first taker,
// lowered to the first of the slot's rows under modes that include the row's
// when they are its namesakes, which it joins; not_namesakes when they are
// not; out_of_memory.
static constexpr int32_t not_namesakes = -2, out_of_memory = -3;
static int32_t meetTag(crowd_walk &walk, name_slot &slot, int32_t at, int32_t taker) {
  const row_shape row = shapeAt(at, unknownAt(walk.noted_at, at));
  if (!sameRows(walk, slot, row)) return not_namesakes;
  return joinNamesakes(walk, slot, row.modes, at, taker) ? taker : out_of_memory;
}

// The walk's row after those of the shape of row `i`: of the same key, cpu
// level, modes, nibbles and "?".
static int32_t shapeEnd(const crowd_walk &walk, const int32_t *order, int32_t i) {
  const int32_t *const noted_at = walk.noted_at;
  const int32_t start = walk.start, size = walk.size;
  const int32_t at = start + (order == nullptr ? i : order[i]);
  const op_entry &run = op_array[at];
  const uint32_t run_unknown = unknownAt(noted_at, at);
  while (++i < size) {
    const int32_t next = start + (order == nullptr ? i : order[i]);
    const op_entry &entry = op_array[next];
    if (entry.sort_key != run.sort_key || entry.modes != run.modes ||
        entry.cpu_level != run.cpu_level || entry.nibble_count != run.nibble_count ||
        (noted_at != nullptr && notedRow(noted_at[next]).unknown != run_unknown))
      break;
  }
  return i;
}

// Places the row `at`, whose name hashes to `hash`, in the hash of names,
// from the slot `place` on, meeting each slot of its tag. Returns the row's
// first taker: `taker`, or an earlier namesake; or out_of_memory.
static int32_t placeName(crowd_walk &walk, int32_t at, uint64_t hash, size_t place,
                         int32_t taker) {
  const auto tag = static_cast<uint32_t>(hash >> 32);
  for (;; place = (place + 1) & walk.last_slot) {
    name_slot &slot = walk.slots[place];
    if (slot.ref == 0) {
      slot = {tag, at + 1};
      return taker;
    }
    if (slot.tag == tag) {
      const int32_t met = meetTag(walk, slot, at, taker);
      if (met != not_namesakes) return met;
    }
  }
}

namespace {
// Where placeNewNames stopped.
struct name_stop {
  int32_t i;      // the walk's row
  uint64_t hash;  // of its name
  size_t place;   // the slot of its tag that its probe met
};
}  // namespace

// Places the names of the walk's rows [i, end), as long as each probe meets
// no slot of its own tag: the rows of a crowd's names that are new, which
// have no taker. Returns the row where it stopped, `end` or one that met a
// slot of its tag. Nothing here calls out, so that the loop keeps all it
// needs at hand.
static name_stop placeNewNames(name_slot *slots, size_t last_slot, int slot_shift,
                               const hash_key key, uint64_t seed, int32_t start,
                               const int32_t *order, int32_t i, int32_t end) {
  for (; i < end; ++i) {
    const int32_t at = start + (order == nullptr ? i : order[i]);
    uint64_t name[2];
    loadName(op_array[at].mnemonic, name);
    const uint64_t hash = hashOfName(key, seed, name);
    const auto tag = static_cast<uint32_t>(hash >> 32);
    for (size_t place = static_cast<size_t>(hash >> slot_shift);; place = (place + 1) & last_slot) {
      name_slot &slot = slots[place];
      if (slot.ref == 0) {
        slot = {tag, at + 1};
        break;
      }
      if (slot.tag == tag) return {i, hash, place};
    }
  }
  return {end, 0, 0};
}

// Finds the namesakes before each of the walk's rows [i, end), all of the
// shape `row`, by a hash of their names, where `fewer` is the first taker of
// fewer nibbles of them all. Returns false when memory ran out.
static bool walkShape(crowd_walk &walk, const int32_t *order, int32_t i, int32_t end,
                      const row_shape &row, int32_t fewer) {
  const uint64_t seed = seedOf(row);
  while (i < end) {
    name_stop stop{i, 0, 0};
    if (fewer < 0) {
      stop = placeNewNames(walk.slots, walk.last_slot, walk.slot_shift, walk.key, seed,
                           walk.start, order, i, end);
      if (stop.i == end) break;
    } else {
      uint64_t name[2];
      loadName(op_array[walk.start + (order == nullptr ? i : order[i])].mnemonic, name);
      stop.hash = hashOfName(walk.key, seed, name);
      stop.place = static_cast<size_t>(stop.hash >> walk.slot_shift);
    }
    const int32_t at = walk.start + (order == nullptr ? stop.i : order[stop.i]);
    const int32_t taker = placeName(walk, at, stop.hash, stop.place, fewer);
    if (taker == out_of_memory || (taker >= 0 && !addFound(*walk.found, at, taker))) return false;
    i = stop.i + 1;
  }
  return true;
}

// The walk's row after those of the group of row `i`: of the same opcode
// value and cpu level. The walk's groups come one after another (else it
// stops and starts again in order), so the end is found by steps that double
// and then halve; in a walk that stops, any end will do.
static int32_t groupEnd(const crowd_walk &walk, const int32_t *order, int32_t i) {
  const op_entry &first = op_array[walk.start + (order == nullptr ? i : order[i])];
  const uint64_t value = first.sort_key - keyAddend(first.cpu_level, first.modes);
  auto inGroup = [&](int32_t j) {
    const op_entry &entry = op_array[walk.start + (order == nullptr ? j : order[j])];
    return entry.cpu_level == first.cpu_level &&
           entry.sort_key - keyAddend(entry.cpu_level, entry.modes) == value;
  };
  int32_t in = i, step = 1;
  while (step < walk.size - in && inGroup(in + step)) {
    in += step;
    step *= 2;
  }
  int32_t out = step < walk.size - in ? in + step : walk.size;
  while (out - in > 1) {
    const int32_t middle = in + (out - in) / 2;
    (inGroup(middle) ? in : out) = middle;
  }
  return out;
}

// Walks the crowd's rows in the order of `order`, or in table order when it
// is null. Returns 1 when done, 0 when memory ran out, and -1 when the
// table's order turns out not to be that of the groups.
static int32_t walkCrowd(crowd_walk &walk, const int32_t *order) {
  group_shapes group;
  group.count = 0;
  group.in_table = false;
  group.swapped = false;
  row_shape row{};
  for (int32_t i = 0; i < walk.size;) {
    const int32_t at = walk.start + (order == nullptr ? i : order[i]);
    const row_shape shape = shapeAt(at, unknownAt(walk.noted_at, at));
    if (i == 0 || shape.value != row.value || shape.cpu_level != row.cpu_level) {
      // A group above the one before it: the walk is not by group.
      if (i > 0 && order == nullptr &&
          (shape.value > row.value || (shape.value == row.value && shape.cpu_level > row.cpu_level)))
        return -1;
      group.count = 0;
      group.start = i;
      group.rows = 0;
      group.in_table = false;
    }
    row = shape;
    int32_t fewer = -1;  // the first taker of fewer nibbles, the same for the whole run
    if (group.count == listed_shapes && group.rows == 0) group.rows = groupEnd(walk, order, i) - group.start;
    if (!findFewerNibbles(walk, group, row.mask, row.modes, at, fewer)) return 0;
    const int32_t end = shapeEnd(walk, order, i);
    if (!walkShape(walk, order, i, end, row, fewer)) return 0;
    i = end;
  }
  return 1;
}

bool findTakersInCrowd(int32_t start, int32_t size, const int32_t *noted_at, found_rows &found) {
  // Two slots a row keep a probe short; past paged_slots, three for every
  // two rows, as each page of slots is then one more page to fault in.
  const auto crowd = static_cast<size_t>(size);
  size_t slot_count = 16;
  int slot_shift = 60;
  while (slot_count < 2 * crowd && (slot_count < paged_slots || slot_count < crowd + crowd / 2)) {
    slot_count *= 2;
    --slot_shift;
  }
  // The groups follow the slots in one allocation, and only those that
  // come to be used are ever touched.
  const size_t room = slot_count + ((crowd / 2 + 1) * sizeof(namesakes) + sizeof(name_slot) - 1) /
                                       sizeof(name_slot);
  // One key serves every crowd of the run, drawn at the first.
  static hash_key key;
  static bool key_drawn = false;
  if (!key_drawn) {
    key = drawHashKey();
    key_drawn = true;
  }
  crowd_walk walk{start, size, noted_at, &found, nullptr, key, slot_count - 1, slot_shift, nullptr, 0};
  // A small crowd's room is on the stack, where only its slots are cleared;
  // a larger one's comes from the allocator.
  name_slot small[small_room];
  owned<name_slot> large;
  if (room <= small_room) {
    std::memset(small, 0, slot_count * sizeof(name_slot));
    walk.slots = small;
  } else {
    large.data = static_cast<name_slot *>(std::calloc(room, sizeof(name_slot)));
    if (large.data == nullptr) return false;
    walk.slots = large.data;
  }
  // Memory fresh from the system comes zeroed but not yet there: a page
  // first read is mapped as zeros and faulted in again at its first write.
  // One write to each page first faults it in once.
  if (slot_count > paged_slots) {
    volatile name_slot *const slots = walk.slots;
    for (size_t at = 0; at < slot_count; at += page_slots) slots[at].ref = 0;
  }
  walk.groups = static_cast<namesakes *>(static_cast<void *>(walk.slots + slot_count));
  const size_t found_before = found.count;
  const int32_t walked = walkCrowd(walk, nullptr);
  if (walked >= 0) return walked == 1;

  // By group, each in table order; descending, as the table mostly is.
  found.count = found_before;
  owned<int32_t> order;
  owned<row_shape> shapes;
  if (!order.take(static_cast<size_t>(size)) || !shapes.take(static_cast<size_t>(size))) return false;
  for (int32_t i = 0; i < size; ++i) {
    order.data[i] = i;
    shapes.data[i] = shapeAt(start + i, unknownAt(noted_at, start + i));
  }
  const row_shape *rows = shapes.data;
  std::sort(order.data, order.data + size, [rows](int32_t a, int32_t b) {
    const row_shape &x = rows[a], &y = rows[b];
    if (x.value != y.value) return x.value > y.value;
    return x.cpu_level != y.cpu_level ? x.cpu_level > y.cpu_level : a < b;
  });
  std::memset(walk.slots, 0, slot_count * sizeof(name_slot));
  walk.group_count = 0;
  return walkCrowd(walk, order.data) == 1;
}
