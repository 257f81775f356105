// SPDX-License-Identifier: MIT
// The checks of a build's list.
#include "list_checks.hpp"

#include <algorithm>
#include <array>

#include "diagnostics.hpp"

static size_t offsetOf(const line_piece &piece, const char *at) {
  return static_cast<size_t>(at - piece.text.data());
}

static line_span spanOf(const line_piece &piece, std::string_view field) {
  return {offsetOf(piece, field.data()), field.size()};
}

// The whole token that starts a field, as written: a field of 15 characters
// may be the start of a longer one.
static std::string_view writtenToken(std::string_view field) {
  size_t length = field.size();
  while (!token_ends[static_cast<unsigned char>(field.data()[length])]) ++length;
  return std::string_view(field.data(), length);
}

// Whether the scan cut a field after 15 characters: the token goes on.
static bool cutByScan(std::string_view field) {
  return field.size() == 15 && !token_ends[static_cast<unsigned char>(field.data()[15])];
}

static const char *skipBlanksFrom(const char *at) {
  while (blank_bytes[static_cast<unsigned char>(*at)]) ++at;
  return at;
}

void warnOfLongLine(const line_piece &piece) {
  warnAt(piece, warning_kind::long_line, {piece.text.size(), 0},
         "line longer than 255 bytes, read in pieces of 255");
}

void warnOfNulByte(const line_piece &piece) {
  warnAt(piece, warning_kind::nul_byte, {piece.text.size(), 1}, "NUL byte, the rest of the line is ignored");
}

static void skipLine(const line_piece &piece, line_span span, std::string_view why) {
  message_text text;
  warnAt(piece, warning_kind::skipped_line, span, text.add("line skipped: ").add(why).view());
}

void skipUnscannedLine(const line_piece &piece, const scanned_line &fields, scan_fault fault) {
  // A field cut after 15 characters pushed the rest of its token into the
  // next field: that is what went wrong, whatever failed after it.
  struct named_field {
    std::string_view name;
    std::string_view field;
    scan_fault next;  // the first fault that the field's rest may cause
  };
  const named_field before[] = {{"opcode", fields.opcode, scan_fault::no_mnemonic},
                                {"mnemonic", fields.mnemonic, scan_fault::no_format},
                                {"format", fields.format, scan_fault::no_open_quote},
                                {"processor model", fields.cpu_name, scan_fault::no_modes}};
  for (const named_field &f : before) {
    if (fault < f.next || !cutByScan(f.field)) continue;
    std::string_view written = writtenToken(f.field);
    message_text text;
    text.add("line skipped: the ").add(f.name).add(" '").add(written);
    text.add("' is longer than 15 characters, and its rest was read as the next field");
    warnAt(piece, warning_kind::skipped_line, spanOf(piece, written), text.view());
    return;
  }
  // For each fault, the field where the scan looked for what is missing, the
  // span's start before it and length, and why the line is skipped. The
  // opening quote is looked for after the format, under the token there.
  struct skip_place {
    std::string_view scanned_line::*field;
    size_t before, length;
    std::string_view why;
  };
  static constexpr skip_place places[] = {
      {&scanned_line::opcode, 0, 0, ""},
      {&scanned_line::opcode, 0, 0, "no opcode"},
      {&scanned_line::mnemonic, 0, 0, "no mnemonic after the opcode"},
      {&scanned_line::format, 0, 0, "no format after the mnemonic"},
      {&scanned_line::format, 0, 0, "no opening quote of the description"},
      {&scanned_line::description, 1, 2, "the description is empty"},
      {&scanned_line::description, 1, 1, "no closing quote of the description"},
      {&scanned_line::cpu_name, 0, 0, "no processor model after the description"},
      {&scanned_line::mode_list, 0, 0, "no modes after the processor model"}};
  if (fault == scan_fault::none) return;
  const skip_place &place = places[static_cast<size_t>(fault)];
  std::string_view field = fields.*place.field;
  line_span span = {offsetOf(piece, field.data()) - place.before, place.length};
  if (fault == scan_fault::no_open_quote) {
    const char *at = skipBlanksFrom(field.data() + field.size());
    size_t length = 0;
    while (!token_ends[static_cast<unsigned char>(at[length])]) ++length;
    span = {offsetOf(piece, at), length};
  }
  skipLine(piece, span, place.why);
}

static uint8_t classOf(char c) { return typo_classes[static_cast<unsigned char>(c)]; }

// The classes that some byte of `text` has.
static uint8_t classesOf(std::string_view text) {
  uint8_t found = 0;
  for (char c : text) found |= classOf(c);
  return found;
}

// The character that ISO C reads for the trigraph ending in `c`, or 0.
static char trigraphOf(char c) {
  static constexpr std::string_view thirds = "=/'()!<>-", meant = "#\\^[]|{}~";
  size_t at = thirds.find(c);
  return at == std::string_view::npos ? '\0' : meant[at];
}

static void warnOfCString(const line_piece &piece, std::string_view mnemonic) {
  for (size_t i = 0; i < mnemonic.size(); ++i) {
    char c = mnemonic[i];
    if ((classOf(c) & string_breaker) != 0) {
      message_text text;
      text.add("mnemonic '").add(mnemonic).add("' holds '").add(std::string_view(&c, 1));
      text.add("', which a C string cannot hold as it is");
      warnAt(piece, warning_kind::c_string, {offsetOf(piece, mnemonic.data() + i), 1}, text.view());
      return;
    }
    if (c == '?' && i + 2 < mnemonic.size() && mnemonic[i + 1] == '?' &&
        trigraphOf(mnemonic[i + 2]) != '\0') {
      char meant = trigraphOf(mnemonic[i + 2]);
      message_text text;
      text.add("mnemonic '").add(mnemonic).add("' holds the trigraph '").add(bytesOf(mnemonic, i, 3));
      text.add("', which ISO C reads as '").add(std::string_view(&meant, 1)).add("'");
      warnAt(piece, warning_kind::c_string, {offsetOf(piece, mnemonic.data() + i), 3}, text.view());
      return;
    }
  }
}

// The typos of a line that has some, apart from the test that the many
// lines that come to reportTypos with none leave it by.
static void reportLineTypos(const line_piece &piece, const scanned_line &fields,
                                              int32_t nibble_count, const scan_notes &notes) {
  const char *const modes_end = fields.mode_list.data() + fields.mode_list.size();
  const bool opcode_cut = cutByScan(fields.opcode), modes_cut = cutByScan(fields.mode_list);
  const bool cpu_cut = cutByScan(fields.cpu_name);
  bool modes_cut_shown = false;
  const bool mnemonic_cut = (notes.flags & odd_mnemonic) != 0 && cutByScan(fields.mnemonic);
  const bool format_cut = (notes.flags & odd_format) != 0 && cutByScan(fields.format);
  if ((opcode_cut || mnemonic_cut || format_cut || cpu_cut || modes_cut) &&
      warningShown(warning_kind::cut_field))
    for (std::string_view field :
         {fields.opcode, fields.mnemonic, fields.format, fields.cpu_name, fields.mode_list}) {
      if (!cutByScan(field)) continue;
      std::string_view written = writtenToken(field);
      message_text text;
      text.add("field '").add(written).add("' is cut after 15 characters");
      warnAt(piece, warning_kind::cut_field, spanOf(piece, written), text.view());
      modes_cut_shown = field.data() == fields.mode_list.data();
    }
  // The key stops at the first character that is not a nibble.
  auto nibbles = static_cast<size_t>(nibble_count);
  if (nibbles < fields.opcode.size()) {
    message_text text;
    text.add("opcode '").add(fields.opcode).add("' holds '").add(bytesOf(fields.opcode, nibbles, 1));
    text.add("', neither a hexadecimal digit nor '?'");
    warnAt(piece, warning_kind::opcode_digit, {offsetOf(piece, fields.opcode.data()) + nibbles, 1},
           text.view());
  }
  // Texts that go into the table as they are must not break its C.
  if ((notes.flags & odd_mnemonic) != 0 &&
      (classesOf(fields.mnemonic) & (string_breaker | question_mark)) != 0 &&
      warningShown(warning_kind::c_string))
    warnOfCString(piece, fields.mnemonic);
  if ((notes.flags & odd_format) != 0 && (classesOf(fields.format) & no_name_byte) != 0)
    for (size_t i = 0; i < fields.format.size(); ++i)
      if ((classOf(fields.format[i]) & no_name_byte) != 0) {
        message_text text;
        text.add("format '").add(fields.format).add("' holds '").add(bytesOf(fields.format, i, 1));
        text.add("', which a C name cannot hold");
        warnAt(piece, warning_kind::c_name, {offsetOf(piece, fields.format.data()) + i, 1}, text.view());
        break;
      }
  // What follows a cut mode list is the rest of its word, already shown.
  if (modes_cut_shown || modes_end == piece.text.data() + piece.text.size()) return;
  const char *rest = skipBlanksFrom(modes_end);
  size_t at = offsetOf(piece, rest), end = piece.text.size();
  while (end > at && blank_bytes[static_cast<unsigned char>(piece.text[end - 1])]) --end;
  if (end > at) {
    message_text text;
    text.add("text after the modes is ignored: ").add(bytesOf(piece.text, at, end - at));
    warnAt(piece, warning_kind::trailing_text, {at, end - at}, text.view());
  }
}

void reportTypos(const line_piece &piece, const scanned_line &fields, int32_t nibble_count,
                 const scan_notes &notes) {
  // Only a field of 15 characters can have been cut, and the scan noted
  // whether the mnemonic or the format was, or holds a typo. A line that
  // ends with its modes has no text after them. Most lines that come here
  // have an opcode of 15 nibbles and nothing else to say of.
  if (!cutByScan(fields.opcode) && !cutByScan(fields.mode_list) && !cutByScan(fields.cpu_name) &&
      (notes.flags & (odd_mnemonic | odd_format)) == 0 &&
      static_cast<size_t>(nibble_count) >= fields.opcode.size() &&
      fields.mode_list.data() + fields.mode_list.size() == piece.text.data() + piece.text.size())
    return;
  reportLineTypos(piece, fields, nibble_count, notes);
}

// The edit distance of two names, with a swap of neighbours as one edit, or
// 3 for anything farther: names are short, so a table on the stack will do.
static size_t editDistance(std::string_view a, std::string_view b) {
  constexpr size_t room = 16, far = 3;
  if (a.size() >= room || b.size() >= room) return far;
  size_t d[room + 1][room + 1];
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return std::min(d[a.size()][b.size()], far);
}

std::string_view nearestName(std::string_view name, const std::string_view *known, size_t count) {
  std::string_view nearest;
  size_t best = 3;
  bool tied = false;
  for (size_t i = 0; i < count; ++i) {
    size_t distance = editDistance(name, known[i]);
    if (distance < best) {
      best = distance;
      nearest = known[i];
      tied = false;
    } else if (distance == best) {
      tied = true;
    }
  }
  return tied ? std::string_view() : nearest;
}

// "unknown KIND 'NAME'", and "; did you mean 'FIX'?" with the fix shown.
static void failOfUnknown(const line_piece &piece, error_kind kind, std::string_view what,
                          line_span span, std::string_view name, const std::string_view *known,
                          size_t count) {
  std::string_view fix = nearestName(name, known, count);
  message_text text;
  text.add("unknown ").add(what).add(" '").add(name).add("'");
  if (!fix.empty()) text.add("; did you mean '").add(fix).add("'?");
  failAt(piece, kind, span, text.view(), fix);
}

void failOfUnknownCpu(const line_piece &piece, const scanned_line &fields) {
  failOfUnknown(piece, error_kind::unknown_cpu, "processor model", spanOf(piece, fields.cpu_name),
                fields.cpu_name, cpu_names.data(), cpu_names.size());
}

void failOfUnknownModes(const line_piece &piece, const scanned_line &fields) {
  // The first word that is no mode: the list is read as tablemason reads it,
  // so a comma at the end passes.
  std::string_view list = fields.mode_list;
  for (size_t at = 0; at < list.size();) {
    size_t end = std::min(list.find(',', at), list.size());
    std::string_view word = bytesOf(list, at, end - at);
    if (std::find(mode_names.begin(), mode_names.end(), word) == mode_names.end()) {
      line_span span{offsetOf(piece, list.data()) + at, word.size()};
      if (word.empty()) {
        message_text text;
        failAt(piece, error_kind::unknown_mode, span,
               text.add("empty mode in the modes '").add(list).add("'").view());
      } else {
        failOfUnknown(piece, error_kind::unknown_mode, "mode", span, word, mode_names.data(),
                      mode_names.size());
      }
      return;
    }
    at = end + 1;
  }
}

void skipPattern(const line_piece &piece, const scanned_line &fields, pattern_outcome outcome) {
  std::string_view why = skipped_pattern_texts[static_cast<size_t>(outcome)].located;
  if (why.empty()) return;
  message_text text;
  text.add("pattern skipped: '").add(fields.mnemonic).add(why);
  warnAt(piece, warning_kind::skipped_line, spanOf(piece, fields.mnemonic), text.view());
}

// The opcode of a kept piece: its first token.
static line_span opcodeSpan(const line_piece &piece) {
  std::string_view text = piece.text;
  size_t at = 0;
  while (at < text.size() && blank_bytes[static_cast<unsigned char>(text[at])]) ++at;
  size_t end = at;
  while (end < text.size() && end - at < 15 && !token_ends[static_cast<unsigned char>(text[end])])
    ++end;
  return {at, end - at};
}

void reportNeverDecoded(const named_row &row, const named_row &first) {
  message_text text, note_text;
  text.add(row.opcode).add(" ").add(row.mnemonic).add(" is never decoded: ");
  text.add(first.opcode).add(" ").add(first.mnemonic).add(" comes first");
  note_text.add(first.opcode).add(" ").add(first.mnemonic);
  note_text.add(" comes first in the table and matches each of its instructions");
  line_piece first_piece = keptPiece(first.line, first.column_offset);
  line_piece row_piece = keptPiece(row.line, row.column_offset);
  message_note note{first_piece, opcodeSpan(first_piece), note_text.view()};
  warnAt(row_piece, warning_kind::never_decoded, opcodeSpan(row_piece), text.view(), {}, &note);
}

void warnOfEmptyList() {
  warnInList(warning_kind::empty_list, "no instruction, and a table without rows is not ISO C");
}
