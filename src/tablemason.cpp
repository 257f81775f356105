// SPDX-License-Identifier: MIT
// tablemason: reads an s390 instruction list and writes the opcode table that
// the disassembler searches, as C source.
//
// Each instruction line holds six fields:
//   opcode mnemonic format "description" cpu-model modes
// Lines starting with "#" are comments. A mnemonic holding "*" is a
// conditional-branch pattern that stands for one row per condition mask.
#include "tablemason.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "byte_words.hpp"
#include "cond_expansion.hpp"
#include "diagnostics.hpp"
#include "file_system.hpp"
#include "list_checks.hpp"
#include "mask_layout.hpp"
#include "noted_rows.hpp"
#include "opcode_table.hpp"
#include "shadowed_rows.hpp"
#include "table_writer.hpp"

static constexpr size_t token_limit = 15;

static const char *skipBlanks(const char *at) {
  while (blank_bytes[static_cast<unsigned char>(*at)]) ++at;
  return at;
}

// Scans a token of at most 15 characters after any blanks; an empty field
// means there was none.
static const char *scanToken(const char *at, std::string_view &field) {
  at = skipBlanks(at);
  size_t length = 0;
  while (length < token_limit && !token_ends[static_cast<unsigned char>(at[length])]) ++length;
  field = std::string_view(at, length);
  return at + length;
}

// Where a build's scan stops in the opcode, the mnemonic and the format: at a
// token's end, and at a byte of the classes that the checks look for in that
// field (list_checks.hpp).
static constexpr std::array<bool, 256> stopsOfClasses(uint8_t classes) {
  std::array<bool, 256> stops = token_ends;
  for (size_t c = 0; c < stops.size(); ++c)
    if ((typo_classes[c] & classes) != 0) stops[c] = true;
  return stops;
}
// The mnemonic's scan stops at a "*" as well, which makes it a pattern.
static constexpr std::array<bool, 256> mnemonic_stops = [] {
  std::array<bool, 256> stops = stopsOfClasses(string_breaker | question_mark);
  stops['*'] = true;
  return stops;
}();
static constexpr std::array<bool, 256> format_stops = stopsOfClasses(no_name_byte);
static constexpr std::array<bool, 256> opcode_stops = stopsOfClasses(question_mark);

// scanToken, setting `flag` in `odd` when the token holds a byte where
// `stops` stops it, or is cut after 15 characters. A clean token costs what
// scanToken costs, and one test of the byte it ends at.
template <const std::array<bool, 256> &stops, uint8_t flag>
static const char *scanWatchedToken(const char *at, std::string_view &field, uint8_t &odd) {
  at = skipBlanks(at);
  size_t length = 0;
  while (length < token_limit && !stops[static_cast<unsigned char>(at[length])]) ++length;
  if (!token_ends[static_cast<unsigned char>(at[length])]) {
    odd |= flag;
    while (length < token_limit && !token_ends[static_cast<unsigned char>(at[length])]) ++length;
  }
  field = std::string_view(at, length);
  return at + length;
}

// scanWatchedToken for the mnemonic, setting `pattern_star` in `flags` when
// it holds a "*", and `odd_mnemonic` when it holds a byte that the typo
// checks look for or is cut: a byte of a token that stopped its scan is
// sorted out only then.
static const char *scanMnemonic(const char *at, std::string_view &field, uint8_t &flags) {
  at = skipBlanks(at);
  size_t length = 0;
  while (length < token_limit && !mnemonic_stops[static_cast<unsigned char>(at[length])]) ++length;
  if (!token_ends[static_cast<unsigned char>(at[length])]) {
    for (; length < token_limit && !token_ends[static_cast<unsigned char>(at[length])]; ++length) {
      const auto c = static_cast<unsigned char>(at[length]);
      if (c == '*') flags |= pattern_star;
      if ((typo_classes[c] & (string_breaker | question_mark)) != 0) flags |= odd_mnemonic;
    }
    if (!token_ends[static_cast<unsigned char>(at[length])]) flags |= odd_mnemonic;
  }
  field = std::string_view(at, length);
  return at + length;
}

// A description ends at its closing quote or at the end of the string.
static constexpr std::array<bool, 256> description_ends = [] {
  std::array<bool, 256> ends{};
  ends[0] = ends['"'] = true;
  return ends;
}();

// The closing quote, or the end of the string. The loop over each run of 16
// bytes has a fixed bound, so that it is unrolled.
static const char *findDescriptionEnd(const char *at) {
  for (;; at += 16)
    for (size_t i = 0; i < 16; ++i)
      if (description_ends[static_cast<unsigned char>(at[i])]) return at + i;
}

// Follows "%15s %15s %15s \"%[^\"]\" %15s %15s" on a C string: a token is cut
// after 15 characters and the rest of it starts the next field; the
// description may be of any length but not empty. A build's scan (`gather`)
// sets `notes` on the way.
template <bool gather>
static scan_fault scanEveryField(const char *line, scanned_line &fields,
                                 [[maybe_unused]] scan_notes &notes) {
  const char *at;
  if constexpr (gather) {
    uint8_t flags = 0;
    at = scanWatchedToken<opcode_stops, opcode_question_mark>(line, fields.opcode, flags);
    if (fields.opcode.empty()) return scan_fault::no_opcode;
    at = scanMnemonic(at, fields.mnemonic, flags);
    if (fields.mnemonic.empty()) return scan_fault::no_mnemonic;
    at = scanWatchedToken<format_stops, odd_format>(at, fields.format, flags);
    notes.flags = flags;
  } else {
    at = scanToken(line, fields.opcode);
    if (fields.opcode.empty()) return scan_fault::no_opcode;
    at = scanToken(at, fields.mnemonic);
    if (fields.mnemonic.empty()) return scan_fault::no_mnemonic;
    at = scanToken(at, fields.format);
  }
  if (fields.format.empty()) return scan_fault::no_format;
  at = skipBlanks(at);
  if (*at != '"') return scan_fault::no_open_quote;
  const char *start = ++at;
  at = findDescriptionEnd(at);
  fields.description = std::string_view(start, static_cast<size_t>(at - start));
  if (*at != '"') return scan_fault::no_close_quote;
  if (fields.description.empty()) return scan_fault::empty_description;
  at = scanToken(at + 1, fields.cpu_name);
  if (fields.cpu_name.empty()) return scan_fault::no_cpu;
  scanToken(at, fields.mode_list);
  return fields.mode_list.empty() ? scan_fault::no_modes : scan_fault::none;
}

const char *tailOfLine(const scanned_line &fields) {
  return skipBlanks(fields.mode_list.data() + fields.mode_list.size());
}

// The names' lengths tell all but two pairs apart, so each name is compared
// as a text of known length.
static_assert(cpu_names[0].size() == 2 && cpu_names[1].size() == 2 && cpu_names[2].size() == 4 &&
                  cpu_names[3].size() == 4 && cpu_names[4].size() == 6 && cpu_names[5].size() == 5,
              "the lengths that findCpuLevel tells the names by");
// The fields after the one that a fault names are empty: the scan of each
// line can then reuse one record, which need not be cleared before it.
template <bool gather>
static scan_fault scanAndClear(const char *line, scanned_line &fields, scan_notes &notes) {
  scan_fault fault = scanEveryField<gather>(line, fields, notes);
  switch (fault) {
    case scan_fault::none:
      break;
    case scan_fault::no_opcode:
      fields.mnemonic = {};
      [[fallthrough]];
    case scan_fault::no_mnemonic:
      fields.format = {};
      [[fallthrough]];
    case scan_fault::no_format:
    case scan_fault::no_open_quote:
      fields.description = {};
      [[fallthrough]];
    case scan_fault::empty_description:
    case scan_fault::no_close_quote:
      fields.cpu_name = {};
      [[fallthrough]];
    case scan_fault::no_cpu:
      fields.mode_list = {};
      break;
    case scan_fault::no_modes:
      break;
  }
  return fault;
}

scan_fault scanFields(const char *line, scanned_line &fields) {
  scan_notes unused;
  return scanAndClear<false>(line, fields, unused);
}

scan_fault scanCheckedFields(const char *line, scanned_line &fields, scan_notes &notes) {
  return scanAndClear<true>(line, fields, notes);
}

static inline int findCpuLevel(std::string_view cpu_name) {
  auto is = [cpu_name](size_t level) {
    return std::memcmp(cpu_name.data(), cpu_names[level].data(), cpu_names[level].size()) == 0;
  };
  switch (cpu_name.size()) {
    case 2:
      return is(0) ? 0 : is(1) ? 1 : -1;
    case 4:
      return is(2) ? 2 : is(3) ? 3 : -1;
    case 6:
      return is(4) ? 4 : -1;
    case 5:
      return is(5) ? 5 : -1;
    default:
      return -1;
  }
}

// Mode names separated by single commas; a trailing comma is accepted.
// Returns 0 when the list holds anything else.
static inline int32_t parseModes(std::string_view mode_list) {
  // The three lists that nearly every line holds, each one compare.
  if (mode_list.size() == 3 && std::memcmp(mode_list.data(), "esa", 3) == 0) return 1;
  if (mode_list.size() == 5 && std::memcmp(mode_list.data(), "zarch", 5) == 0) return 2;
  if (mode_list.size() == 9 && std::memcmp(mode_list.data(), "esa,zarch", 9) == 0) return 3;
  int32_t modes = 0;
  size_t at = 0;
  auto takeMode = [&](std::string_view name) {
    std::string_view rest = mode_list;
    rest.remove_prefix(at);
    if (rest.size() < name.size() || std::memcmp(rest.data(), name.data(), name.size()) != 0)
      return false;
    if (rest.size() > name.size() && rest[name.size()] != ',') return false;
    at += name.size();
    return true;
  };
  do {
    if (takeMode("esa"))
      modes |= 1;
    else if (takeMode("zarch"))
      modes |= 2;
    else
      return 0;
    if (at < mode_list.size()) ++at;  // the comma
  } while (at < mode_list.size());
  return modes;
}

// The reader's buffer, and room after it: a piece is terminated in place, and
// the 16 bytes after the last one read are kept zero, so that a field of up to
// 15 characters is copied whole from anywhere in a piece.
static constexpr size_t reader_room = 1 << 16;
static constexpr size_t reader_padding = 16;

namespace {
struct list_reader {
  std::FILE *in;
  size_t at;         // the first byte not yet handed out
  size_t end;        // the end of the bytes read
  bool drained;      // fread has met the end of input or failed
  int read_errno;    // of the failed read, else 0
  char next_byte;    // what the terminator of the last piece stands on
  size_t kept_at;    // where bytes[0] stands among the kept bytes
  char bytes[reader_room + reader_padding];
};
}  // namespace

// Moves the bytes not yet handed out to the front and reads more after them.
// A build's reader (`keeps`) keeps every byte read, for its messages.
template <bool keeps>
static void refillReader(list_reader &reader) {
  reader.kept_at += reader.at;
  std::memmove(reader.bytes, reader.bytes + reader.at, reader.end - reader.at);
  reader.end -= reader.at;
  reader.at = 0;
  size_t room = reader_room - reader.end;
  errno = 0;
  size_t count = std::fread(reader.bytes + reader.end, 1, room, reader.in);
  if (keeps) keepListBytes(reader.bytes + reader.end, count);
  reader.end += count;
  if (count < room) {
    reader.drained = true;
    if (std::ferror(reader.in)) reader.read_errno = lastError();
  }
  std::memset(reader.bytes + reader.end, 0, reader_padding);
}

// Makes at least `wanted` bytes available, or all that are left.
template <bool keeps>
static void fillReader(list_reader &reader, size_t wanted) {
  if (reader.end - reader.at < wanted && !reader.drained) refillReader<keeps>(reader);
}

// Hands out the next piece where it lies in the buffer, terminated, and
// returns its length; 0 at the end of input. The piece stays as it is until
// the next call. A read error ends the input before the piece that it cut
// short. The two bytes after a full piece are read as well, for lineGoesOn.
template <bool keeps>
static size_t readPiece(list_reader &reader, char *&piece) {
  reader.bytes[reader.at] = reader.next_byte;
  fillReader<keeps>(reader, piece_limit + 2);
  size_t available = std::min(reader.end - reader.at, piece_limit);
  char *start = reader.bytes + reader.at;
  const auto *newline = static_cast<const char *>(std::memchr(start, '\n', available));
  size_t length = newline != nullptr ? static_cast<size_t>(newline - start) + 1 : available;
  if (newline == nullptr && length < piece_limit && reader.read_errno != 0) return 0;
  reader.at += length;
  reader.next_byte = start[length];
  start[length] = '\0';
  piece = start;
  return length;
}

// Whether the line of a full piece goes on after it, past its line end.
static bool lineGoesOn(const list_reader &reader) {
  size_t available = reader.end - reader.at;
  char next = reader.next_byte;
  if (available == 0 || next == '\n') return false;
  return !(next == '\r' && (available == 1 || reader.bytes[reader.at + 1] == '\n'));
}

// The text of a piece that a checked list's messages show: up to a NUL byte
// or its line end, if it `ends_line`, where none of its first `clean` bytes
// is a NUL. From here on the piece is read as a C string.
static std::string_view textOfPiece(const char *piece, size_t length, size_t clean,
                                    bool ends_line) {
  size_t end = clean;
  if (length - clean > 16) {
    const auto *nul = static_cast<const char *>(std::memchr(piece + clean, '\0', length - clean));
    end = nul != nullptr ? static_cast<size_t>(nul - piece) : length;
  } else {
    while (end < length && piece[end] != '\0') ++end;
  }
  // Only the piece's last byte can be its line end.
  if (end == length && ends_line) --end;
  return std::string_view(piece, end);
}

// `plain` is where tablemason's own messages go, and null in builds, whose
// messages are located.
static void sayOutOfMemory(std::FILE *plain) {
  if (plain != nullptr) {
    std::fputs("Out of memory\n", plain);
    return;
  }
  failInList(error_kind::out_of_memory, "Out of memory");
}

// Inserts a row of a checked list and notes it, with its line, for the checks
// of rows that are never decoded and of its format's layout, into the line's
// `findings`: the row comes from `piece`, whose line's opcode as written is
// `line_opcode`. Gives the row as it went in, or null when memory ran out.
// Its texts lie in the reader's buffer or in fields that a pattern's
// expansion set in full, each of at most 15 characters; the places of the
// opcode's "?" are looked for only when it `may_hold_unknown`.
static const op_entry *placeCheckedRow(const line_piece &piece, line_findings &findings,
                                       const std::string_view &line_opcode,
                                       std::string_view opcode, std::string_view mnemonic,
                                       std::string_view format, int32_t cpu_level, int32_t modes,
                                       bool may_hold_unknown) {
  const op_entry *row = placeReadOpcode(opcode, mnemonic, format, cpu_level, modes);
  if (row == nullptr) return nullptr;
  // The table's copy of the opcode, whole words to read.
  uint32_t unknown = may_hold_unknown ? unknownPlaces(row->opcode, opcode.size()) : 0;
  if (!noteRow(row->sort_key, piece.line, piece.column_offset, unknown) ||
      !noteRowLayout(findings, *row, unknown, format.size(), piece, line_opcode))
    return nullptr;
  return row;
}

static bool insertCheckedRow(const row_inserter &self, std::string_view opcode,
                             std::string_view mnemonic, std::string_view format,
                             int32_t cpu_level, int32_t modes) {
  return placeCheckedRow(*self.piece, *self.layouts, *self.line_opcode, opcode, mnemonic, format,
                         cpu_level, modes, true) != nullptr;
}

// How many leading characters of the opcode its key reads.
static int32_t nibblesOf(std::string_view opcode) {
  int32_t nibbles = 0;
  makeSortKey(opcode, 0, 0, nibbles);
  return nibbles;
}

// The mnemonic lies in the reader's buffer, where the 16 bytes from its start
// are set, so each of its words is tested for a "*" at once, the bytes past
// its end masked off.
static bool holdsStar(std::string_view mnemonic) {
  size_t length = mnemonic.size();  // 1 to 15
  uint64_t stars = bytesThatAre(loadWord(mnemonic.data()), '*') & firstBytes(length);
  if (length > 8) stars |= bytesThatAre(loadWord(mnemonic.data() + 8), '*') & firstBytes(length - 8);
  return stars != 0;
}

// tablemason's message of a pattern line that adds no rows.
static void sayPlainly(std::FILE *plain, pattern_outcome outcome, std::string_view mnemonic) {
  if (outcome == pattern_outcome::out_of_memory) return sayOutOfMemory(plain);
  const char *message = skipped_pattern_texts[static_cast<size_t>(outcome)].plain;
  if (message != nullptr)
    std::fprintf(plain, message, static_cast<int>(mnemonic.size()), mnemonic.data());
}

static void sayPlainly(std::FILE *plain, const char *message, std::string_view field) {
  std::fprintf(plain, message, static_cast<int>(field.size()), field.data());
}

static void forgetNothing() {}

// One version for tablemason's run and one for a build's (`checked`), so
// that neither pays for the other's work.
template <bool checked>
static int readList(std::FILE *in, std::FILE *plain) {
  line_findings line_layouts;
  line_layouts.found = 0;
  // Only a build's read notes rows and formats, and has them to forget.
  std::conditional_t<checked, noted_rows_lifetime, released_on_exit<forgetNothing>> noted;
  std::conditional_t<checked, layouts_lifetime, released_on_exit<forgetNothing>> layouts;
  // On the stack, so that a run needs no memory for it that could fail to
  // come.
  list_reader reader;
  reader.in = in;
  reader.at = reader.end = 0;
  reader.drained = false;
  reader.read_errno = 0;
  reader.next_byte = '\0';
  reader.kept_at = kept_texts.byte_count;
  char *piece = nullptr;
  // Where the next piece stands, for a build's messages: its line, and its
  // offset in that line, which only a long line's later pieces make other
  // than 0.
  long line = 1;
  size_t line_offset = 0;
  bool rejected = false;   // a line was skipped or named an unknown name
  line_piece checking{0, {}, 0};  // the piece, as the checks and their messages see it
  scanned_line fields;
  const row_inserter insert =
      checked ? row_inserter{insertCheckedRow, &checking, &fields.opcode, &line_layouts}
              : table_inserter;
  scan_notes notes;  // only a build's scan sets them
  while (size_t length = readPiece<checked>(reader, piece)) {
    const size_t line_end = length - (piece[length - 1] == '\n' ? 1 : 0);
    if (checked) {
      checking.line = line;
      checking.column_offset = line_offset;
      if (line_end < length) {
        ++line;
        line_offset = 0;
      } else {
        if (length == piece_limit && line_offset == 0 && lineGoesOn(reader)) {
          checking.text = textOfPiece(piece, length, 0, false);
          warnOfLongLine(checking);
        }
        line_offset += length;
      }
    }
    if (piece[0] == '#') continue;
    scan_fault fault = scanAndClear<checked>(piece, fields, notes);
    bool trailing = false;  // text after the modes, in a build's line
    if (checked) {
      // Most lines end with their modes. Then nothing follows them, and the
      // scan, which stops at a NUL byte, met none before.
      if (fault == scan_fault::none &&
          fields.mode_list.data() + fields.mode_list.size() == piece + line_end) {
        checking.text = std::string_view(piece, line_end);
      } else {
        // A blank line holds no instruction, so there is nothing to say of
        // it: its scan found no opcode before the piece's end.
        if (fault == scan_fault::no_opcode && fields.opcode.data() == piece + length) continue;
        size_t scanned = 0;
        if (fault == scan_fault::none) {
          const char *tail = tailOfLine(fields);
          trailing = *tail != '\0';
          scanned = static_cast<size_t>(tail - piece);
        }
        checking.text = textOfPiece(piece, length, scanned, line_end < length);
        if (checking.text.size() < line_end) warnOfNulByte(checking);
      }
    }
    if (fault != scan_fault::none) {
      rejected = true;
      if (checked)
        skipUnscannedLine(checking, fields, fault);
      else
        std::fprintf(plain, "Couldn't scan line %s\n", piece);
      if (checked && errorLimitReached()) break;
      continue;
    }
    int cpu_level = findCpuLevel(fields.cpu_name);
    int32_t modes = cpu_level < 0 ? 0 : parseModes(fields.mode_list);
    if (modes == 0) {
      // An unknown name ends tablemason's run; a build reports it and goes
      // on, to report all there are, but writes no table.
      if (!checked) {
        if (cpu_level < 0)
          sayPlainly(plain, "Couldn't parse cpu string %.*s\n", fields.cpu_name);
        else
          sayPlainly(plain, "Couldn't parse modes string %.*s\n", fields.mode_list);
        return 1;
      }
      rejected = true;
      reportTypos(checking, fields, nibblesOf(fields.opcode), notes);
      if (cpu_level < 0)
        failOfUnknownCpu(checking, fields);
      else
        failOfUnknownModes(checking, fields);
      if (errorLimitReached()) break;
      continue;
    }
    pattern_outcome outcome = pattern_outcome::expanded;
    // The typo checks take the nibble count from the key of a plain line's
    // row; a pattern's rows have the mask written in.
    int32_t nibbles = -1;
    // A build's scan saw whether the mnemonic holds a "*".
    if (checked ? (notes.flags & pattern_star) != 0 : holdsStar(fields.mnemonic)) {
      text_field opcode{};
      copyText(opcode, fields.opcode);
      outcome =
          expandConditionalJump(opcode, fields.mnemonic, fields.format, cpu_level, modes, insert);
    } else if (checked) {
      const op_entry *row =
          placeCheckedRow(checking, line_layouts, fields.opcode, fields.opcode, fields.mnemonic,
                          fields.format, cpu_level, modes, (notes.flags & opcode_question_mark) != 0);
      if (row == nullptr)
        outcome = pattern_outcome::out_of_memory;
      else
        nibbles = row->nibble_count;
    } else if (placeReadOpcode(fields.opcode, fields.mnemonic, fields.format, cpu_level,
                               modes) == nullptr) {
      outcome = pattern_outcome::out_of_memory;
    }
    if (checked) {
      if (nibbles < 0) nibbles = nibblesOf(fields.opcode);
      if (mayHoldTypos(fields, nibbles, notes, trailing))
        reportTypos(checking, fields, nibbles, notes);
    }
    // A pattern that is reported and skipped still had the memory it needed.
    if (outcome == pattern_outcome::out_of_memory ||
        (checked && outcome == pattern_outcome::expanded &&
         !keepLineText(checking, reader.kept_at + static_cast<size_t>(piece - reader.bytes),
                       checking.text.size()))) {
      sayOutOfMemory(plain);
      return 1;
    }
    if (outcome == pattern_outcome::expanded) {
      if (checked && line_layouts.found != 0)
        reportLineLayouts(checking, line_layouts, fields.opcode, fields.mnemonic);
      continue;
    }
    rejected = true;
    if (checked)
      skipPattern(checking, fields, outcome);
    else
      sayPlainly(plain, outcome, fields.mnemonic);
    if (checked && errorLimitReached()) break;
  }
  // A list cut short by a read error must not become a shorter table.
  if (reader.read_errno != 0) {
    if (checked) {
      message_text text;
      failInList(error_kind::read_failed,
                 text.add("Couldn't read input: ").add(std::strerror(reader.read_errno)).view());
    } else {
      std::fprintf(plain, "Couldn't read input: %s\n", std::strerror(reader.read_errno));
    }
    return 1;
  }
  if (checked && !errorLimitReached()) {
    if (warningShown(warning_kind::never_decoded) && !warnOfShadowedRows()) {
      sayOutOfMemory(plain);
      return 1;
    }
    // A list whose lines were all rejected has said so already.
    if (no_ops == 0 && !rejected) warnOfEmptyList();
  }
  return 0;
}

int readInstructionList(std::FILE *in, std::FILE *plain) {
  return plain == nullptr ? readList<true>(in, plain) : readList<false>(in, plain);
}

bool startTable(std::FILE *plain) {
  if (createTable()) return true;
  sayOutOfMemory(plain);
  return false;
}

int failTableWrite(std::FILE *plain, std::string_view table, int error) {
  if (plain != nullptr) {
    std::fprintf(plain, "Couldn't write table: %s\n", std::strerror(error));
  } else {
    message_text text;
    failInFile(table, error_kind::write_failed,
               text.add("Couldn't write table: ").add(std::strerror(error)).view());
  }
  return 1;
}

int runGenerator(std::FILE *in, std::FILE *out, std::FILE *err) {
  table_lifetime table;
  if (!startTable(err)) return 1;
  if (readInstructionList(in, err) != 0) return 1;
  // Diagnostics first, so that a log that holds both reads in order.
  std::fflush(err);
  int error = dumpTable(out);
  return error != 0 ? failTableWrite(err, "-", error) : 0;
}
