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

#include "cond_expansion.hpp"
#include "diagnostics.hpp"
#include "file_system.hpp"
#include "opcode_table.hpp"
#include "shadowed_rows.hpp"
#include "table_writer.hpp"

// Indexed by CPU level.
static constexpr std::array<std::string_view, 6> cpu_names = {"g5",   "g6",     "z900",
                                                              "z990", "z9-109", "z9-ec"};

static constexpr size_t token_limit = 15;

// What the C locale calls whitespace.
static constexpr std::array<bool, 256> blank_bytes = [] {
  std::array<bool, 256> blanks{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) blanks[c] = true;
  return blanks;
}();

// A token ends at a blank or at the end of the string.
static constexpr std::array<bool, 256> token_ends = [] {
  std::array<bool, 256> ends = blank_bytes;
  ends[0] = true;
  return ends;
}();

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

// Follows "%15s %15s %15s \"%[^\"]\" %15s %15s" on a C string: a token is cut
// after 15 characters and the rest of it starts the next field; the
// description may be of any length but not empty.
bool scanLine(const char *line, scanned_line &fields) {
  const char *at = scanToken(line, fields.opcode);
  if (fields.opcode.empty()) return false;
  at = scanToken(at, fields.mnemonic);
  if (fields.mnemonic.empty()) return false;
  at = scanToken(at, fields.format);
  if (fields.format.empty()) return false;
  at = skipBlanks(at);
  if (*at != '"') return false;
  const char *start = ++at;
  while (*at != '\0' && *at != '"') ++at;
  fields.description = std::string_view(start, static_cast<size_t>(at - start));
  if (fields.description.empty() || *at != '"') return false;
  at = scanToken(at + 1, fields.cpu_name);
  if (fields.cpu_name.empty()) return false;
  scanToken(at, fields.mode_list);
  return !fields.mode_list.empty();
}

static int findCpuLevel(std::string_view cpu_name) {
  for (size_t level = 0; level < cpu_names.size(); ++level)
    if (cpu_names[level] == cpu_name) return static_cast<int>(level);
  return -1;
}

// Mode names separated by single commas; a trailing comma is accepted.
// Returns 0 when the list holds anything else.
static int32_t parseModes(std::string_view mode_list) {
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

// The list, read in pieces of at most 255 bytes that end after a newline
// where one comes first: a longer line is read as several pieces.
static constexpr size_t piece_limit = 255;

namespace {
struct list_reader {
  std::FILE *in;
  size_t at;         // the first byte not yet handed out
  size_t end;        // the end of the bytes read
  bool drained;      // fread has met the end of input or failed
  int read_errno;    // of the failed read, else 0
  char bytes[1 << 16];
};
}  // namespace

// Static, so that a run needs no memory for it that could fail to come.
static list_reader reader;

// Makes at least `wanted` bytes available, or all that are left.
static void fillReader(size_t wanted) {
  if (reader.end - reader.at >= wanted || reader.drained) return;
  std::memmove(reader.bytes, reader.bytes + reader.at, reader.end - reader.at);
  reader.end -= reader.at;
  reader.at = 0;
  size_t room = sizeof reader.bytes - reader.end;
  errno = 0;
  size_t count = std::fread(reader.bytes + reader.end, 1, room, reader.in);
  reader.end += count;
  if (count < room) {
    reader.drained = true;
    if (std::ferror(reader.in)) reader.read_errno = lastError();
  }
}

// Copies the next piece into `piece`, terminated, and returns its length; 0
// at the end of input. A read error ends the input before the piece that it
// cut short.
static size_t readPiece(char (&piece)[piece_limit + 1]) {
  fillReader(piece_limit);
  size_t available = std::min(reader.end - reader.at, piece_limit);
  const char *start = reader.bytes + reader.at;
  const auto *newline = static_cast<const char *>(std::memchr(start, '\n', available));
  size_t length = newline != nullptr ? static_cast<size_t>(newline - start) + 1 : available;
  if (newline == nullptr && length < piece_limit && reader.read_errno != 0) return 0;
  std::memcpy(piece, start, length);
  piece[length] = '\0';
  reader.at += length;
  return length;
}

// Whether the line of a full piece goes on after it, past its line end.
static bool lineGoesOn() {
  fillReader(2);
  size_t available = reader.end - reader.at;
  const char *next = reader.bytes + reader.at;
  if (available == 0 || next[0] == '\n') return false;
  return !(next[0] == '\r' && (available == 1 || next[1] == '\n'));
}

static bool isBlank(const char *piece, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (!blank_bytes[static_cast<unsigned char>(piece[i])]) return false;
  return true;
}

// The whole token that starts a field, as written: a field of 15 characters
// may be the start of a longer one.
static std::string_view writtenToken(std::string_view field) {
  size_t length = field.size();
  while (!token_ends[static_cast<unsigned char>(field.data()[length])]) ++length;
  return std::string_view(field.data(), length);
}

// What a C string literal cannot hold as it is: a quote, a backslash, a
// control character.
static constexpr std::array<bool, 256> string_breakers = [] {
  std::array<bool, 256> breakers{};
  for (int c = 0; c < 32; ++c) breakers[c] = true;
  breakers[127] = breakers['"'] = breakers['\\'] = true;
  return breakers;
}();

// What a C identifier may hold after its first character.
static constexpr std::array<bool, 256> name_bytes = [] {
  std::array<bool, 256> names{};
  for (int c = 0; c < 26; ++c) names['a' + c] = names['A' + c] = true;
  for (int c = 0; c < 10; ++c) names['0' + c] = true;
  names['_'] = true;
  return names;
}();

// Typos that change the table in silence.
static void warnOfTypos(const scanned_line &fields) {
  bool modes_cut = false;
  for (std::string_view field :
       {fields.opcode, fields.mnemonic, fields.format, fields.cpu_name, fields.mode_list}) {
    std::string_view written = writtenToken(field);
    bool cut = written.size() > field.size();
    if (cut)
      reportWarning("field %.*s is cut after 15 characters\n", static_cast<int>(written.size()),
                    written.data());
    modes_cut = cut;  // the mode list comes last
  }
  // The key stops at the first character that is not a nibble.
  int32_t nibbles = 0;
  makeSortKey(fields.opcode, 0, 0, nibbles);
  if (static_cast<size_t>(nibbles) < fields.opcode.size())
    reportWarning("opcode %.*s holds '%c', neither a hexadecimal digit nor '?'\n",
                  static_cast<int>(fields.opcode.size()), fields.opcode.data(),
                  fields.opcode[static_cast<size_t>(nibbles)]);
  // Texts that go into the table as they are must not break its C.
  for (char c : fields.mnemonic)
    if (string_breakers[static_cast<unsigned char>(c)]) {
      reportWarning("mnemonic %.*s holds '%c', which a C string cannot hold as it is\n",
                    static_cast<int>(fields.mnemonic.size()), fields.mnemonic.data(), c);
      break;
    }
  for (char c : fields.format)
    if (!name_bytes[static_cast<unsigned char>(c)]) {
      reportWarning("format %.*s holds '%c', which a C name cannot hold\n",
                    static_cast<int>(fields.format.size()), fields.format.data(), c);
      break;
    }
  // The mode list is checked last: what follows it, when it was cut, is the
  // rest of its word, already shown.
  if (modes_cut) return;
  const char *rest = skipBlanks(fields.mode_list.data() + fields.mode_list.size());
  size_t length = std::strlen(rest);
  while (length > 0 && blank_bytes[static_cast<unsigned char>(rest[length - 1])]) --length;
  if (length > 0)
    reportWarning("text after the modes is ignored: %.*s\n", static_cast<int>(length), rest);
}

static void reportField(const char *message, std::string_view field) {
  reportError(message, static_cast<int>(field.size()), field.data());
}

// The line that the rows being inserted come from.
static long row_line = 0;

// Inserts a row of a checked list and notes it for the check of rows that
// are never decoded.
static bool insertCheckedRow(std::string_view opcode, std::string_view mnemonic,
                             std::string_view format, int32_t cpu_level, int32_t modes) {
  uint64_t key = 0;
  return insertOpcode(opcode, mnemonic, format, cpu_level, modes, key) &&
         noteRow(opcode, key, row_line);
}

int readInstructionList(std::FILE *in) {
  // Where messages are located, in builds, the list is checked as well.
  const bool checked = messagesLocated();
  const row_inserter insert = checked ? insertCheckedRow : row_inserter{insertOpcode};
  noted_rows_lifetime noted;
  reader.in = in;
  reader.at = reader.end = 0;
  reader.drained = false;
  reader.read_errno = 0;
  char piece[piece_limit + 1];
  long line = 1;
  bool starts_line = true;
  while (size_t length = readPiece(piece)) {
    locateMessagesAt(line);
    row_line = line;
    bool ends_line = piece[length - 1] == '\n';
    if (checked && starts_line && length == piece_limit && !ends_line && lineGoesOn())
      reportWarning("line longer than 255 characters, read in pieces of 255\n");
    starts_line = ends_line;
    line += ends_line ? 1 : 0;
    // A NUL byte ends the text of its piece: from here on the piece is read
    // as a C string.
    if (piece[0] == '#') continue;
    if (checked) {
      // A blank line holds no instruction, so there is nothing to say of it.
      if (isBlank(piece, length)) continue;
      if (std::strlen(piece) < length) reportWarning("NUL byte, the rest of the line is ignored\n");
    }
    scanned_line fields;
    if (!scanLine(piece, fields)) {
      reportSkipped("Couldn't scan line %s\n", piece);
      continue;
    }
    if (checked) warnOfTypos(fields);
    int cpu_level = findCpuLevel(fields.cpu_name);
    if (cpu_level < 0) {
      reportField("Couldn't parse cpu string %.*s\n", fields.cpu_name);
      return 1;
    }
    int32_t modes = parseModes(fields.mode_list);
    if (modes == 0) {
      reportField("Couldn't parse modes string %.*s\n", fields.mode_list);
      return 1;
    }
    // A pattern that is reported and skipped still had the memory it needed.
    bool had_memory;
    if (fields.mnemonic.find('*') != std::string_view::npos) {
      text_field opcode{};
      copyText(opcode, fields.opcode);
      had_memory =
          expandConditionalJump(opcode, fields.mnemonic, fields.format, cpu_level, modes, insert);
    } else {
      had_memory = insert(fields.opcode, fields.mnemonic, fields.format, cpu_level, modes);
    }
    if (!had_memory) {
      reportError("Out of memory\n");
      return 1;
    }
  }
  // A list cut short by a read error must not become a shorter table.
  if (reader.read_errno != 0) {
    locateMessagesAt(0);
    reportError("Couldn't read input: %s\n", std::strerror(reader.read_errno));
    return 1;
  }
  if (checked) {
    bool had_memory = warnOfShadowedRows();
    locateMessagesAt(0);
    if (!had_memory) {
      reportError("Out of memory\n");
      return 1;
    }
    if (no_ops == 0) reportWarning("no instruction, and a table without rows is not ISO C\n");
  }
  return 0;
}

bool startTable() {
  if (createTable()) return true;
  reportError("Out of memory\n");
  return false;
}

int failTableWrite(int error) {
  reportError("Couldn't write table: %s\n", std::strerror(error));
  return 1;
}

int runGenerator(std::FILE *in, std::FILE *out, std::FILE *err) {
  table_lifetime table;
  startPlainMessages(err);
  if (!startTable()) return 1;
  if (readInstructionList(in) != 0) return 1;
  // Diagnostics first, so that a log that holds both reads in order.
  std::fflush(err);
  int error = dumpTable(out);
  return error != 0 ? failTableWrite(error) : 0;
}
