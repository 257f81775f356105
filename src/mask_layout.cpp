// SPDX-License-Identifier: MIT
// Formats whose rows need more than one mask.
//
// The disassembler matches a row when (instruction & MASK_format) == opcode.
// A row's opcode bits are its nibbles other than "?", after a branch pattern
// has written its condition nibble in, and the instruction's length is set by
// the two high bits of its first byte (00: 2 bytes, 01 and 10: 4, 11: 6). The
// first row of a format, in list order, sets the layout that MASK_format
// stands for; a later row with another layout can never be matched, or makes
// the mask wrong for the rows that set it.
//
// A row of the format of the row before, with that format's layout, costs
// no lookup; a row of another format costs one lookup of it in a hash table.
// A line's warnings are given once its rows are all in, so a pattern line
// gets one warning, not one for each of its rows.
#include "mask_layout.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "diagnostics.hpp"
#include "keyed_hash.hpp"
#include "opcode_table.hpp"

namespace {
// A format and the index of its setter: a free slot has an empty name, as no
// format is empty.
struct format_slot {
  short_text format;
  uint32_t setter;
  uint32_t hash;  // the top bits of its hash, which place it when the table grows
};
}  // namespace

namespace {
// The formats seen so far: a hash table of their names, the setter of each,
// and that of the format of the row before (last_format), which the next
// row often shares.
struct format_table {
  format_slot *slots;
  size_t slot_count;
  int slot_shift;  // takes a hash to its slot: 64 less the bits of slot_count
  layout_setter *setters;
  size_t setter_count, setter_room;
  uint32_t last_setter;
  hash_key key;  // drawn with the first slots
};
}  // namespace

static format_table formats = {};
noted_format last_format = {};

// The text of a field of the table, up to its terminator, which is its first
// zero byte: a word at a time.
static short_text textOfField(const text_field &field) {
  uint64_t low = loadWord(field.data()), high = loadWord(field.data() + 8);
  const uint64_t low_end = zeroBytes(low);
  if (low_end != 0) {
    low &= bitsBelowFirst(low_end);
    high = 0;
  } else {
    high &= bitsBelowFirst(zeroBytes(high));
  }
  short_text copy;
  storeWord(copy.bytes, low);
  storeWord(copy.bytes + 8, high);
  return copy;
}

static std::string_view viewOf(const short_text &text) {
  return std::string_view(text.bytes, std::strlen(text.bytes));
}

static bool sameText(const short_text &a, const short_text &b) {
  return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

static uint64_t hashOf(const short_text &text) {
  uint64_t words[2];
  std::memcpy(words, text.bytes, sizeof words);
  return hashOfWords(formats.key, words[0], words[1]);
}

static size_t slotPlace(uint64_t hash) { return static_cast<size_t>(hash >> formats.slot_shift); }

row_layout layoutOf(std::string_view opcode) {
  // As the sort key reads it: at most 16 nibbles, up to the first character
  // that is none.
  int32_t nibbles = 0;
  uint32_t unknown = 0;
  for (size_t i = 0; i < opcode.size() && i < 16 && nibble_values[static_cast<unsigned char>(opcode[i])] >= 0; ++i) {
    if (opcode[i] == '?') unknown |= 1U << i;
    ++nibbles;
  }
  return layoutOfRow(opcode.data(), nibbles, unknown);
}

static bool sameLayout(const layout_setter &setter, const row_layout &layout) {
  return setter.length == layout.length && setter.places == layout.places;
}

// The slot of `format`, whose hash is `hash`, or the free one where it
// would go.
static format_slot &slotAt(const short_text &format, uint64_t hash) {
  const size_t last = formats.slot_count - 1;
  for (size_t at = slotPlace(hash);; at = (at + 1) & last)
    if (formats.slots[at].format.bytes[0] == '\0' || sameText(formats.slots[at].format, format))
      return formats.slots[at];
}

static format_slot &slotOf(const short_text &format) { return slotAt(format, hashOf(format)); }

// The free slot where a format of hash `hash` goes, as no slot holds it.
static format_slot &freeSlotOf(uint64_t hash) {
  const size_t last = formats.slot_count - 1;
  size_t at = slotPlace(hash);
  while (formats.slots[at].format.bytes[0] != '\0') at = (at + 1) & last;
  return formats.slots[at];
}

// Makes room for one more format: at most half the slots in use, which
// keeps the probe of a format not yet there short, and a place for its
// setter. Tells whether the slots moved.
static bool makeRoom(bool &moved) {
  moved = false;
  if (formats.setter_count == formats.setter_room) {
    size_t room = formats.setter_room == 0 ? 64 : 2 * formats.setter_room;
    if (room > UINT32_MAX || room > SIZE_MAX / sizeof(layout_setter)) return false;
    auto *grown = static_cast<layout_setter *>(std::realloc(formats.setters, room * sizeof(layout_setter)));
    if (grown == nullptr) return false;
    formats.setters = grown;
    formats.setter_room = room;
  }
  if (2 * (formats.setter_count + 1) <= formats.slot_count) return true;
  size_t count = formats.slot_count == 0 ? 64 : 2 * formats.slot_count;
  if (count > SIZE_MAX / sizeof(format_slot)) return false;
  auto *grown = static_cast<format_slot *>(std::calloc(count, sizeof(format_slot)));
  if (grown == nullptr) return false;
  format_slot *old = formats.slots;
  size_t old_count = formats.slot_count;
  if (old_count == 0) formats.key = drawHashKey();
  formats.slots = grown;
  formats.slot_count = count;
  formats.slot_shift = old_count == 0 ? 64 - 6 : formats.slot_shift - 1;
  moved = true;
  // No two formats are the same: each goes to the first free slot from its
  // hash's, with no compare. The table holds at most 2^32 setters, so the
  // top 32 bits of a hash place it in any table up to twice as large; past
  // that, the whole hash is taken again.
  const bool kept_bits_place = formats.slot_shift >= 32;
  for (size_t i = 0; i < old_count; ++i)
    if (old[i].format.bytes[0] != '\0')
      freeSlotOf(kept_bits_place ? uint64_t{old[i].hash} << 32 : hashOf(old[i].format)) = old[i];
  std::free(old);
  return true;
}

bool lookUpRowLayout(line_findings &findings, const op_entry &row, uint32_t unknown,
                     size_t format_length, const line_piece &piece,
                     const std::string_view &line_opcode) {
  const row_layout layout = layoutOfRow(row.opcode.data(), row.nibble_count, unknown);
  // A row whose instruction length is unknown has no layout to set or to
  // compare.
  if (layout.length == 0) return true;
  if ((findings.found & found_long_opcode) == 0 && layout.nibbles > 2 * layout.length) {
    findings.found |= found_long_opcode;
    findings.long_opcode = textOfField(row.opcode);
    findings.long_layout = layout;
  }
  noted_format noted;
  fieldWords(row.format, format_length, noted.name);
  // With its warning off, the formats need not be looked up at all: the
  // next row of this format and layout is passed by as well.
  if (!warningShown(warning_kind::mask_layout)) {
    noted.layout = layoutWord(layout.length, layout.places);
    noted.matched = no_inputs;
    last_format = noted;
    return true;
  }
  short_text name;
  storeWord(name.bytes, noted.name[0]);
  storeWord(name.bytes + 8, noted.name[1]);
  uint32_t setter = formats.last_setter;
  if (noted.name[0] != last_format.name[0] || noted.name[1] != last_format.name[1]) {
    uint64_t hash = 0;
    format_slot *slot = nullptr;
    if (formats.slot_count != 0) {
      hash = hashOf(name);
      slot = &slotAt(name, hash);
    }
    if (slot == nullptr || slot->format.bytes[0] == '\0') {
      // A new format may need room, and making it moves the slots; the
      // first room draws the key of the hash.
      bool moved = false;
      if (!makeRoom(moved)) return false;
      if (slot == nullptr) hash = hashOf(name);
      if (moved) slot = &freeSlotOf(hash);
      slot->hash = static_cast<uint32_t>(hash >> 32);
      size_t opcode_at = static_cast<size_t>(line_opcode.data() - piece.text.data());
      slot->format = name;
      slot->setter = static_cast<uint32_t>(formats.setter_count);
      formats.setters[formats.setter_count++] = {
          textOfField(row.opcode),
          textOfField(row.mnemonic),
          piece.line,
          layout.places,
          static_cast<uint8_t>(layout.length),
          static_cast<uint8_t>(line_opcode.size()),
          static_cast<uint32_t>(opcode_at),
          static_cast<uint32_t>(std::min<size_t>(piece.column_offset, UINT32_MAX))};
    }
    setter = slot->setter;
    formats.last_setter = setter;
  }
  const layout_setter &set = formats.setters[setter];
  noted.layout = layoutWord(set.length, set.places);
  noted.matched = no_inputs;
  last_format = noted;
  if ((findings.found & found_conflict) == 0 && !sameLayout(set, layout)) {
    findings.found |= found_conflict;
    findings.conflicting = layout;
    findings.format = name;
    findings.setter = set;
  }
  return true;
}

bool switchFormat(uint64_t name_low, uint64_t name_high, uint32_t own_layout) {
  if (!warningShown(warning_kind::mask_layout)) {
    last_format = {{name_low, name_high}, own_layout, no_inputs};
    return true;
  }
  if (formats.slot_count == 0) return false;
  short_text text;
  storeWord(text.bytes, name_low);
  storeWord(text.bytes + 8, name_high);
  const format_slot &slot = slotOf(text);
  if (slot.format.bytes[0] == '\0') return false;
  formats.last_setter = slot.setter;
  const layout_setter &set = formats.setters[slot.setter];
  last_format = {{name_low, name_high}, layoutWord(set.length, set.places), no_inputs};
  return true;
}

// Adds the places as "1, 2 and 4", with "1-4" for a run of three or more,
// gathered first and added as one piece.
static void addPlaces(message_text &text, uint32_t places) {
  struct item {
    int first, last;
  } items[16];
  size_t count = 0;
  for (int place = 1; places != 0; ++place, places >>= 1) {
    if ((places & 1U) == 0) continue;
    int last = place;
    while ((places & 2U) != 0) {
      places >>= 1;
      ++last;
    }
    if (last - place >= 2) {
      items[count++] = {place, last};
    } else {
      for (int each = place; each <= last; ++each) items[count++] = {each, each};
    }
    place = last;
  }
  // Places are 1 to 16: two digits at most.
  auto putPlace = [](char *out, int place) {
    if (place >= 10) *out++ = '1';
    *out++ = static_cast<char>('0' + place % 10);
    return out;
  };
  char written[16 * 10];  // a separator and "10-16" for each item at most
  char *out = written;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      std::string_view between = i + 1 == count ? " and " : ", ";
      std::memcpy(out, between.data(), between.size());
      out += between.size();
    }
    out = putPlace(out, items[i].first);
    if (items[i].last != items[i].first) {
      *out++ = '-';
      out = putPlace(out, items[i].last);
    }
  }
  text.add(std::string_view(written, static_cast<size_t>(out - written)));
}

// The warnings of one line, once its rows are all in.
static void warnOfFindings(const line_piece &piece, const line_findings &findings,
                           std::string_view opcode, std::string_view mnemonic,
                           line_span opcode_span) {
  if ((findings.found & found_long_opcode) != 0) {
    std::string_view row = viewOf(findings.long_opcode);
    message_text text;
    text.add("opcode ").add(row).add(" has ").add(static_cast<long>(findings.long_layout.nibbles));
    text.add(" nibbles, but an instruction whose first byte is ").add(bytesOf(row, 0, 2));
    text.add(" is ").add(static_cast<long>(findings.long_layout.length)).add(" bytes long");
    warnAt(piece, warning_kind::opcode_length, opcode_span, text.view());
  }
  if ((findings.found & found_conflict) == 0) return;
  const row_layout &own = findings.conflicting;
  const layout_setter &set = findings.setter;
  const bool pattern = mnemonic.find('*') != std::string_view::npos;
  std::string_view format = viewOf(findings.format);
  message_text text, note_text;
  text.add(opcode).add(" ").add(mnemonic).add(" cannot share the mask of format ").add(format);
  if (own.length == set.length) {
    text.add(pattern ? ": its rows have opcode nibbles " : ": it has opcode nibbles ");
  } else {
    text.add(pattern ? ": its rows are " : ": it is a ").add(static_cast<long>(own.length));
    text.add(pattern ? "-byte instructions with opcode nibbles " : "-byte instruction with opcode nibbles ");
  }
  addPlaces(text, own.places);
  note_text.add(viewOf(findings.setter.opcode)).add(" ").add(viewOf(findings.setter.mnemonic));
  text.add(", and ").add(note_text.view());
  if (own.length == set.length)
    text.add(" has ");
  else
    text.add(" is a ").add(static_cast<long>(set.length)).add("-byte one with ");
  addPlaces(text, set.places);
  note_text.add(" sets the layout of ").add(format);
  message_note note{keptPiece(set.line, set.column_offset), {set.opcode_at, set.opcode_length},
                    note_text.view()};
  warnAt(piece, warning_kind::mask_layout, opcode_span, text.view(), {}, &note);
}

void reportLineLayouts(const line_piece &piece, line_findings &findings, std::string_view opcode,
                       std::string_view mnemonic) {
  const line_span opcode_span{static_cast<size_t>(opcode.data() - piece.text.data()), opcode.size()};
  warnOfFindings(piece, findings, opcode, mnemonic, opcode_span);
  findings.found = 0;
}

void forgetLayouts() {
  std::free(formats.slots);
  std::free(formats.setters);
  formats = {};
  last_format = {};
}
