// tablemason: reads an s390 instruction list and writes the opcode table that
// the disassembler searches, as C source.
//
// Each instruction line holds six fields:
//   opcode mnemonic format "description" cpu-model modes
// Lines starting with "#" are comments. A mnemonic holding "*" is a
// conditional-branch pattern that stands for one row per condition mask.
#include "tablemason.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include "cond_expansion.hpp"
#include "opcode_table.hpp"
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

static void printField(std::FILE *err, const char *message, std::string_view field) {
  std::fprintf(err, message, static_cast<int>(field.size()), field.data());
}

namespace {
struct table_release {
  ~table_release() { releaseTable(); }
};
}  // namespace

int runGenerator(std::FILE *in, std::FILE *out, std::FILE *err) {
  table_release release;
  if (!createTable()) {
    std::fputs("Out of memory\n", err);
    return 1;
  }
  // At most 255 characters a piece; a longer line is read as several pieces.
  char line[256];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    // A NUL byte ends the text of its piece: from here on the piece is read
    // as a C string.
    if (line[0] == '#') continue;
    scanned_line fields;
    if (!scanLine(line, fields)) {
      std::fprintf(err, "Couldn't scan line %s\n", line);
      continue;
    }
    int cpu_level = findCpuLevel(fields.cpu_name);
    if (cpu_level < 0) {
      printField(err, "Couldn't parse cpu string %.*s\n", fields.cpu_name);
      return 1;
    }
    int32_t modes = parseModes(fields.mode_list);
    if (modes == 0) {
      printField(err, "Couldn't parse modes string %.*s\n", fields.mode_list);
      return 1;
    }
    bool inserted;
    if (fields.mnemonic.find('*') != std::string_view::npos) {
      text_field opcode{};
      copyText(opcode, fields.opcode);
      inserted =
          expandConditionalJump(opcode, fields.mnemonic, fields.format, cpu_level, modes, err);
    } else {
      inserted = insertOpcode(fields.opcode, fields.mnemonic, fields.format, cpu_level, modes);
    }
    if (!inserted) {
      std::fputs("Out of memory\n", err);
      return 1;
    }
  }
  // A list cut short by a read error must not become a shorter table.
  if (std::ferror(in)) {
    std::fprintf(err, "Couldn't read input: %s\n", std::strerror(errno));
    return 1;
  }
  // Diagnostics first, so that a log that holds both reads in order.
  std::fflush(err);
  if (int error = dumpTable(out); error != 0) {
    std::fprintf(err, "Couldn't write table: %s\n", std::strerror(error));
    return 1;
  }
  return 0;
}
