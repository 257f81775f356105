// SPDX-License-Identifier: MIT
// libFuzzer target: one whole run of the generator, driver to writer, with the
// fuzzer's bytes as its standard input. It checks what the run shows and
// aborts when a property fails:
//   - status 0: the fixed header, well-formed rows in non-increasing key
//     order (the tests' key, tests/oracle/sort_key.hpp), the fixed trailer,
//     and as many rows as the accepted lines make;
//   - status 1: nothing written, and a cpu or modes message as the last line;
//   - every line on the error stream is one of the generator's messages.
// Then the same bytes as a list file for tablemason-build's code, with
// skipped lines as warnings so that the runs can be compared, one line a
// message; with --strict; and with the source lines and carets:
//   - the same status, and the table file is the table above or absent;
//   - each message LIST:LINE:COL: SEVERITY: TEXT, with LINE in the list, in
//     order, and COL within its line, control bytes escaped; each warning
//     tagged with one of the warning names, the errors without one;
//   - one message for each of the plain run's, but those of blank lines: a
//     skipped line at its piece's line, a skipped pattern, an unknown name,
//     up to the plain run's last message;
//   - among them, at their lines, a warning (and its note) for each line
//     whose rows their format's one mask cannot match or whose opcode is
//     longer than its instruction, exactly those that
//     tests/oracle/mask_layout.hpp gives;
//   - then a warning and its note for each row that is never decoded,
//     exactly those that tests/oracle/never_decoded.hpp finds, or the one
//     for a list without instructions whose lines were not rejected;
//   - a failed run ends with the table's "not written" line and the counts
//     of the errors and warnings before it;
//   - --strict fails on any message, the same messages with each warning an
//     error, and leaves the file as it was;
//   - with carets, the same messages, each located one followed by its line
//     under the same number and a caret line;
//   - nothing is left beside the table file.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cond_expansion.hpp"
#include "oracle/mask_layout.hpp"
#include "oracle/never_decoded.hpp"
#include "oracle/sort_key.hpp"
#include "table_file.hpp"
#include "table_writer.hpp"
#include "tablemason.hpp"

namespace {

using std::string_view;

[[noreturn]] void fail(const char *property, string_view detail) {
  std::fprintf(stderr, "property failed: %s: \"%.*s\"\n", property, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

void check(bool holds, const char *property, string_view detail) {
  if (!holds) fail(property, detail);
}

bool consume(string_view &text, string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool consumeBack(string_view &text, string_view suffix) {
  if (text.size() < suffix.size() || text.substr(text.size() - suffix.size()) != suffix)
    return false;
  text.remove_suffix(suffix.size());
  return true;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A scanned field: 1 to 15 characters, none of them blank.
bool isToken(string_view text) {
  if (text.empty() || text.size() > 15) return false;
  for (char c : text)
    if (isBlank(c)) return false;
  return true;
}

struct list_piece {
  string_view text;  // cut at a NUL byte
  long line;         // of the list, from 1
  bool blank;        // every byte of the piece is a blank
  size_t offset;     // of the piece in its line
};

// Every piece that the driver reads and does not skip as a comment: at most
// 255 bytes, through a newline.
std::vector<list_piece> instructionPieces(string_view input) {
  std::vector<list_piece> pieces;
  size_t at = 0, offset = 0;
  long line = 1;
  while (at < input.size()) {
    size_t end = at;
    while (end < input.size() && end - at < 255)
      if (input[end++] == '\n') break;
    string_view bytes = input.substr(at, end - at);
    string_view text = bytes.substr(0, bytes.find('\0'));
    bool blank = true;
    for (char c : bytes) blank = blank && isBlank(c);
    if (text.empty() || text[0] != '#') pieces.push_back({text, line, blank, offset});
    offset += bytes.size();
    if (bytes.back() == '\n') {
      ++line;
      offset = 0;
    }
    at = end;
  }
  return pieces;
}

struct shown_message {
  string_view text;             // without its line ends
  const list_piece *scanned;    // the piece of a scan message, else null
};

struct error_summary {
  size_t scans = 0;       // "Couldn't scan line" messages
  size_t expansions = 0;  // messages that reject a pattern line
  string_view fatal;      // the message's fixed text, if the run ended on one
  std::vector<shown_message> messages;
};

enum class kind { expansion, cpu, modes, stream };

struct message_form {
  string_view text;
  kind what;
};

// Messages whose argument is a scanned field or an error text, one line each.
constexpr std::array<message_form, 8> one_line_messages = {{
    {"Couldn't parse cpu string ", kind::cpu},
    {"Couldn't parse modes string ", kind::modes},
    {"Malformed mnemonic: ", kind::expansion},
    {"Conditional mask not at nibble boundary in: ", kind::expansion},
    {"Conditional mask outside opcode in: ", kind::expansion},
    {"Expanded mnemonic too long: ", kind::expansion},
    {"Couldn't read input: ", kind::stream},
    {"Couldn't write table: ", kind::stream},
}};

string_view withoutLineEnds(string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

error_summary checkErrors(string_view err, const std::vector<list_piece> &pieces) {
  error_summary summary;
  size_t piece = 0;  // scan messages come in input order
  while (!err.empty()) {
    check(summary.fatal.empty(), "a message after a fatal one", err);
    string_view line_start = err;
    if (consume(err, "Couldn't scan line ")) {
      // The piece as read, its own newline included, then the message's.
      size_t end = err.find('\n');
      check(end != string_view::npos, "unterminated message", line_start);
      if (end + 1 < err.size() && err[end + 1] == '\n') ++end;
      string_view text = err.substr(0, end);
      while (piece < pieces.size() && pieces[piece].text != text) ++piece;
      check(piece < pieces.size(), "scan message for no piece of the input", line_start);
      summary.messages.push_back(
          {withoutLineEnds(line_start.substr(0, end + 1 + 19)), &pieces[piece]});
      ++piece;
      ++summary.scans;
      err.remove_prefix(end + 1);
      continue;
    }
    if (consume(err, "Out of memory\n")) {
      summary.fatal = "Out of memory";
      summary.messages.push_back({"Out of memory", nullptr});
      continue;
    }
    const message_form *form = nullptr;
    for (const message_form &candidate : one_line_messages)
      if (consume(err, candidate.text)) {
        form = &candidate;
        break;
      }
    check(form != nullptr, "not a message of the generator", line_start);
    size_t end = err.find('\n');
    check(end != string_view::npos, "unterminated message", line_start);
    string_view argument = err.substr(0, end);
    summary.messages.push_back({line_start.substr(0, form->text.size() + end), nullptr});
    err.remove_prefix(end + 1);
    switch (form->what) {
      case kind::expansion:
        check(isToken(argument) && argument.find('*') != string_view::npos,
              "pattern message without a pattern", line_start);
        ++summary.expansions;
        break;
      case kind::cpu:
        check(isToken(argument), "cpu message without a field", line_start);
        for (string_view name : oracle::cpu_names)
          check(argument != name, "known cpu name refused", line_start);
        summary.fatal = form->text;
        break;
      case kind::modes:
        check(isToken(argument), "modes message without a field", line_start);
        summary.fatal = form->text;
        break;
      case kind::stream:
        check(!argument.empty(), "stream message without an error text", line_start);
        summary.fatal = form->text;
        break;
    }
  }
  return summary;
}

// Checks one row, without its line end, and returns its sort key.
uint64_t checkRow(string_view row) {
  string_view rest = row;
  check(consume(rest, "  { \""), "row start", row);
  // No field holds a blank, so the blanks of the row separate its six parts.
  std::array<string_view, 6> parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    size_t blank = i + 1 < parts.size() ? rest.find(' ') : rest.size();
    check(blank != string_view::npos, "too few parts in row", row);
    parts[i] = rest.substr(0, blank);
    rest.remove_prefix(blank == rest.size() ? blank : blank + 1);
  }
  string_view mnemonic = parts[0], op = parts[1], mask = parts[2], instr = parts[3],
              modes = parts[4], cpu = parts[5];
  check(consumeBack(mnemonic, "\",") && isToken(mnemonic), "mnemonic", row);
  check(consume(mask, "MASK_") && consumeBack(mask, ",") && isToken(mask), "mask", row);
  check(consume(instr, "INSTR_") && consumeBack(instr, ",") && instr == mask, "format twice", row);
  check(consumeBack(modes, ",") && modes.size() == 1 && modes[0] >= '1' && modes[0] <= '3',
        "mode bits", row);
  check(consumeBack(cpu, "}") && cpu.size() == 1 && cpu[0] >= '0' && cpu[0] <= '5', "cpu level",
        row);

  check(consume(op, "OP") && consumeBack(op, "LL),"), "opcode", row);
  size_t digits = 0;
  while (digits < op.size() && op[digits] >= '0' && op[digits] <= '9') ++digits;
  string_view bits = op.substr(0, digits);
  op.remove_prefix(digits);
  check(consume(op, "(0x") && isToken(op) && op.find('?') == string_view::npos, "opcode text", row);

  check(bits == std::to_string(4 * oracle::nibbleCount(op)), "opcode bit length", row);
  return oracle::sortKey(op, static_cast<uint64_t>(cpu[0] - '0'),
                         static_cast<uint64_t>(modes[0] - '0'));
}

void checkTable(string_view out, const error_summary &errors,
                const std::vector<list_piece> &pieces) {
  string_view body = out;
  check(consume(body, file_header), "header", out);
  check(consumeBack(body, file_trailer), "trailer", out);
  size_t rows = 0;
  uint64_t previous_key = UINT64_MAX;
  while (!body.empty()) {
    size_t end = body.find('\n');
    check(end != string_view::npos, "unterminated row", body);
    string_view row = body.substr(0, end);
    body.remove_prefix(end + 1);
    // Every row but the last ends with a comma.
    check(consumeBack(row, ",") == !body.empty(), "row separator", row);
    uint64_t key = checkRow(row);
    check(key <= previous_key, "rows out of key order", row);
    previous_key = key;
    ++rows;
  }

  // A line that is neither reported nor skipped adds one row, or twenty when
  // it is a pattern.
  size_t rejected = errors.scans + errors.expansions;
  check(rejected <= pieces.size(), "more rejections than lines", out);
  size_t accepted = pieces.size() - rejected;
  size_t patterns = 0;
  for (const list_piece &piece : pieces)
    if (piece.text.find('*') != string_view::npos) ++patterns;
  check(rows >= accepted && (rows - accepted) % 19 == 0 && (rows - accepted) / 19 <= patterns,
        "row count does not match the accepted lines", out);
}

// A stream that collects everything written to it.
struct memory_stream {
  char *data = nullptr;
  size_t size = 0;
  std::FILE *file = open_memstream(&data, &size);
  ~memory_stream() { std::free(data); }
  string_view close() {
    std::fclose(file);
    return string_view(data, size);
  }
};

std::string readWhole(const std::string &path, bool &exists) {
  std::string text;
  std::FILE *file = std::fopen(path.c_str(), "rb");
  exists = file != nullptr;
  if (file == nullptr) return text;
  char bytes[1 << 12];
  while (size_t count = std::fread(bytes, 1, sizeof bytes, file)) text.append(bytes, count);
  std::fclose(file);
  return text;
}

// The files of the directory other than "." and "..".
size_t entryCount(const std::string &dir) {
  size_t count = 0;
  DIR *listing = opendir(dir.c_str());
  if (listing == nullptr) std::abort();
  while (dirent *entry = readdir(listing))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
  closedir(listing);
  return count;
}

// The text with each control byte but the tab written as a C escape.
std::string escaped(string_view text) {
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte >= 32 && byte != 127) || c == '\t') {
      shown += c;
      continue;
    }
    const char *named = nullptr;
    switch (c) {
      case '\a': named = "\\a"; break;
      case '\b': named = "\\b"; break;
      case '\f': named = "\\f"; break;
      case '\n': named = "\\n"; break;
      case '\r': named = "\\r"; break;
      case '\v': named = "\\v"; break;
      default: break;
    }
    if (named != nullptr) {
      shown += named;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      shown += hex;
    }
  }
  return shown;
}

// The names that a warning may carry.
bool isWarningName(string_view name) {
  for (size_t i = 0; i < warning_count; ++i)
    if (warning_declarations[i].name == name) return true;
  return false;
}

// What tablemason's message of a line is in a build: the start of its text.
string_view buildFormOf(const shown_message &plain) {
  if (plain.scanned != nullptr) return "line skipped: ";
  for (const message_form &form : one_line_messages)
    if (plain.text.substr(0, form.text.size()) == form.text) {
      if (form.what == kind::expansion) return "pattern skipped: ";
      if (form.what == kind::cpu) return "unknown processor model '";
      if (form.what == kind::modes) return "unknown mode";  // or "empty mode"
    }
  return plain.text;
}

struct located_counts {
  long errors = 0, warnings = 0;
};

// Checks the messages of a build, one line each, against those of the
// plain run, and counts them; `tail` must end them, before any "not
// written" line.
located_counts checkLocated(string_view err, const std::string &list, const std::string &table,
                            const error_summary &plain, const std::vector<long> &line_lengths,
                            bool failed, string_view tail) {
  located_counts counts;
  size_t next = 0;
  long previous_line = 1;
  auto skipBlankPieces = [&] {
    while (next < plain.messages.size() && plain.messages[next].scanned != nullptr &&
           plain.messages[next].scanned->blank)
      ++next;
  };
  if (failed) {
    size_t last = err.rfind('\n', err.size() - 1 - (err.empty() ? 0 : 1));
    string_view summary = err.substr(last == string_view::npos ? 0 : last + 1);
    err.remove_suffix(summary.size());
    check(consumeBack(err, tail), "warnings of rows never decoded", err);
    // The counts are checked once the lines before it are counted.
    tail = summary;
  } else {
    check(consumeBack(err, tail), "warnings of rows never decoded", err);
  }
  for (string_view rest = err; !rest.empty();) {
    string_view line_start = rest;
    size_t end = rest.find('\n');
    check(end != string_view::npos, "unterminated located message", rest);
    string_view message = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    check(consume(message, list), "message not in the list", line_start);
    if (consume(message, ": ")) {
      // About the list as a whole.
      check(message == "warning: no instruction, and a table without rows is not ISO C "
                       "[-Wempty-list]" ||
                message.substr(0, 28) == "error: Couldn't read input: ",
            "a message about the whole list", line_start);
      ++(message[0] == 'e' ? counts.errors : counts.warnings);
      continue;
    }
    check(consume(message, ":"), "message not in the list", line_start);
    long line = 0, column = 0;
    while (!message.empty() && message[0] >= '0' && message[0] <= '9') {
      line = line * 10 + (message[0] - '0');
      message.remove_prefix(1);
    }
    check(line > 0 && consume(message, ":"), "message without its line", line_start);
    while (!message.empty() && message[0] >= '0' && message[0] <= '9') {
      column = column * 10 + (message[0] - '0');
      message.remove_prefix(1);
    }
    check(column > 0 && consume(message, ": "), "message place", line_start);
    // Notes and the warnings of rows never decoded come after the lines.
    if (consume(message, "note: ")) continue;
    check(line >= previous_line || (failed && message.find("is never decoded: ") != string_view::npos),
          "message place", line_start);
    // The column lies within the line, its end included.
    check(static_cast<size_t>(line) <= line_lengths.size() &&
              column <= line_lengths[static_cast<size_t>(line) - 1] + 1,
          "column past its line", line_start);
    if (message.find("is never decoded: ") == string_view::npos) previous_line = line;
    bool error = consume(message, "error: ");
    check(error || consume(message, "warning: "), "message without its severity", line_start);
    ++(error ? counts.errors : counts.warnings);
    size_t tag = message.rfind(" [-W");
    bool tagged = tag != string_view::npos && message.back() == ']' &&
                  isWarningName(message.substr(tag + 4, message.size() - tag - 5));
    check(tagged != error, "a warning without its name, or an error with one", line_start);
    bool plain_kind = message.substr(0, 14) == "line skipped: " ||
                      message.substr(0, 17) == "pattern skipped: " ||
                      message.substr(0, 8) == "unknown " || message.substr(0, 11) == "empty mode ";
    if (!plain_kind) continue;
    skipBlankPieces();
    if (next == plain.messages.size() && !plain.fatal.empty()) continue;  // after tablemason stopped
    check(next < plain.messages.size(), "a message that the plain run does not give", line_start);
    string_view form = buildFormOf(plain.messages[next]);
    check(message.substr(0, form.size()) == form ||
              (form == "unknown mode" && message.substr(0, 11) == "empty mode "),
          "located message differs from the plain one", line_start);
    const list_piece *piece = plain.messages[next].scanned;
    check(piece == nullptr || piece->line == line, "scan message at another line", line_start);
    ++next;
  }
  skipBlankPieces();
  check(next == plain.messages.size() || plain.messages[next].text == "Out of memory",
        "a message of the plain run is missing", err);
  if (failed) {
    std::string expected = table + ": error: not written: " + std::to_string(counts.errors) +
                           (counts.errors == 1 ? " error, " : " errors, ") +
                           std::to_string(counts.warnings) +
                           (counts.warnings == 1 ? " warning\n" : " warnings\n");
    check(tail == expected, "the not-written line", tail);
  }
  return counts;
}

// Whether the mode list is mode names separated by single commas, a trailing
// comma allowed.
bool knownModes(string_view modes) {
  do {
    if (!consume(modes, "esa") && !consume(modes, "zarch")) return false;
    if (!modes.empty() && !consume(modes, ",")) return false;
  } while (!modes.empty());
  return true;
}

// The lines of a list that scan and name a known processor and modes, with
// their rows, in list order; a build reads past the others. The line scanner
// and the pattern parser are the generator's own, tested apart; what the
// table makes of them is worked out here.
std::vector<oracle::layout_line> listedLines(const std::vector<list_piece> &pieces) {
  std::vector<oracle::layout_line> lines;
  for (const list_piece &piece : pieces) {
    if (piece.blank) continue;
    std::string text(piece.text);
    scanned_line fields;
    if (!scanLine(text.c_str(), fields)) continue;
    int cpu_level = static_cast<int>(
        std::find(std::begin(oracle::cpu_names), std::end(oracle::cpu_names), fields.cpu_name) -
        std::begin(oracle::cpu_names));
    if (cpu_level == static_cast<int>(std::size(oracle::cpu_names)) || !knownModes(fields.mode_list))
      continue;
    int modes = 0;
    for (string_view rest = fields.mode_list; !rest.empty();) {
      modes |= consume(rest, "esa") ? 1 : consume(rest, "zarch") ? 2 : 0;
      consume(rest, ",");
    }
    oracle::layout_line line{std::string(fields.opcode), std::string(fields.mnemonic),
                             std::string(fields.format), piece.line,
                             static_cast<long>(piece.offset) + (fields.opcode.data() - text.c_str()) + 1,
                             {}};
    const std::string &opcode = line.opcode, &mnemonic = line.mnemonic;
    cond_pattern pattern;
    if (mnemonic.find('*') == std::string::npos)
      line.rows.push_back({opcode, mnemonic, cpu_level, modes, piece.line});
    else if (parseConditionalPattern(mnemonic, pattern) && pattern.bit_position % 4 == 0 &&
             pattern.bit_position / 4 <= opcode.size() && pattern.bit_position / 4 < 15 &&
             pattern.prefix.size() + 3 + pattern.suffix.size() <= 15)
      oracle::appendConditionRows(line.rows, opcode, pattern.bit_position / 4,
                                  std::string(pattern.prefix), std::string(pattern.suffix),
                                  cpu_level, modes, piece.line);
    lines.push_back(line);
  }
  return lines;
}

// The rows of the accepted lines of a list that was read to its end, in list
// order.
// The rows of the list, and in `columns` the column of each one's opcode,
// where its messages point.
std::vector<oracle::listed_row> listedRows(const std::vector<list_piece> &pieces,
                                           std::vector<long> &columns) {
  std::vector<oracle::listed_row> rows;
  for (const oracle::layout_line &line : listedLines(pieces)) {
    rows.insert(rows.end(), line.rows.begin(), line.rows.end());
    columns.insert(columns.end(), line.rows.size(), line.column);
  }
  return rows;
}

// The layout warnings of a build, one line a message: each tagged
// mask-layout or opcode-length, with the note after a mask-layout one, must
// be the rule's, in the order of the lines. A build reports them also after
// an error that fails the run.
void checkLayoutWarnings(string_view located, const std::string &list,
                         const std::vector<list_piece> &pieces) {
  std::string shown;
  for (string_view rest = located; !rest.empty();) {
    string_view message = rest.substr(0, rest.find('\n') + 1);
    rest.remove_prefix(message.size());
    bool layout = consumeBack(message, " [-Wmask-layout]\n");
    if (!layout && !consumeBack(message, " [-Wopcode-length]\n")) continue;
    shown.append(message).append(layout ? " [-Wmask-layout]\n" : " [-Wopcode-length]\n");
    if (layout) shown.append(rest.substr(0, rest.find('\n') + 1));
  }
  std::string expected;
  auto place = [&list](long line, long column) {
    return list + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
  };
  for (const oracle::layout_warning &found : oracle::layoutWarnings(listedLines(pieces))) {
    expected += place(found.line, found.column) + "warning: " + escaped(found.text);
    if (found.first_line == 0) {
      expected += " [-Wopcode-length]\n";
    } else {
      expected += " [-Wmask-layout]\n" + place(found.first_line, found.first_column) + "note: " +
                  escaped(found.note) + "\n";
    }
  }
  check(shown == expected, "layout warnings differ from the rule's", shown);
}

// The warnings that end the messages of a build that read its whole list:
// one for each row that is never decoded, or the one for a table without
// rows.
std::string expectedTail(const std::vector<list_piece> &pieces, const std::string &list,
                         string_view output, const error_summary &plain) {
  std::vector<long> columns;
  std::vector<oracle::listed_row> rows = listedRows(pieces, columns);
  // A list whose lines were rejected has said why it has no rows.
  bool rejected = false;
  for (const shown_message &message : plain.messages)
    rejected = rejected || message.scanned == nullptr || !message.scanned->blank;
  if (rows.empty() && rejected) return "";
  if (rows.empty())
    return list + ": warning: no instruction, and a table without rows is not ISO C [-Wempty-list]\n";
  // The rows worked out here must be the table's.
  string_view body = output;
  for (size_t i : oracle::tableOrder(rows)) {
    std::string start = oracle::tableRowStart(rows[i]);
    size_t row = body.find("\n  { \"");
    check(row != string_view::npos && body.substr(row + 1, start.size()) == start,
          "the rows of the list are not the table's", start);
    body.remove_prefix(row + 1);
  }
  std::string tail;
  for (const oracle::never_decoded &found : oracle::neverDecoded(rows))
    tail += list + ":" + std::to_string(rows[found.row].line) + ":" +
            std::to_string(columns[found.row]) + ": warning: " +
            escaped(oracle::neverDecodedText(rows, found)) + "\n" + list + ":" +
            std::to_string(rows[found.first].line) + ":" + std::to_string(columns[found.first]) +
            ": note: " + escaped(oracle::neverDecodedNote(rows, found)) + "\n";
  return tail;
}

// Runs the build's code on the list with the given options.
int runBuild(const std::string &list, const std::string &table, bool strict, bool carets,
             std::string &shown) {
  message_settings settings = defaultMessageSettings();
  applyWarningOption(settings, "no-error=skipped-line");
  if (strict) applyWarningOption(settings, "error");
  settings.carets = carets;
  settings.colour = colour_choice::never;
  memory_stream err;
  int status = buildTableFile(list.c_str(), table.c_str(), settings, err.file);
  shown = std::string(err.close());
  return status;
}

void checkBuild(string_view input, int status, string_view output, const error_summary &plain,
                const std::vector<list_piece> &pieces) {
  static const std::string dir = [] {
    char name[] = "/tmp/tablemason-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    return std::string(name);
  }();
  const std::string list = dir + "/list.txt", table = dir + "/table.inc";
  std::FILE *file = std::fopen(list.c_str(), "wb");
  if (file == nullptr || std::fwrite(input.data(), 1, input.size(), file) != input.size() ||
      std::fclose(file) != 0)
    std::abort();
  unlink(table.c_str());

  std::string located;
  int build_status = runBuild(list, table, false, false, located);
  check(build_status == status, "build status differs", located);
  bool exists = false;
  std::string written = readWhole(table, exists);
  check(exists == (status == 0) && written == output, "table file differs", written);
  // The warnings about the whole table come last; a list that tablemason
  // rejects is checked up to the end of its lines.
  std::string tail = status == 0 ? expectedTail(pieces, list, output, plain) : "";
  // The bytes of each line, its line end left out.
  std::vector<long> line_lengths(1, 0);
  for (char c : input) {
    if (c == '\n')
      line_lengths.push_back(0);
    else
      ++line_lengths.back();
  }
  checkLayoutWarnings(located, list, pieces);
  located_counts counts =
      checkLocated(located, list, table, plain, line_lengths, status != 0, tail);

  std::string strict_shown;
  int strict_status = runBuild(list, table, true, false, strict_shown);
  long messages = counts.errors + counts.warnings;
  for (size_t at = 0; (at = tail.find(": warning: ", at)) != std::string::npos; ++at) ++messages;
  check(strict_status == (status == 0 && messages == 0 ? 0 : 1), "strict status", strict_shown);
  bool still = false;
  check(readWhole(table, still) == written && still == exists, "strict changed the file", located);
  // The same messages, each warning an error.
  std::string expected;
  string_view rest = located;
  // The last line of a failed run names the table; a line of the list, shown
  // in a message before it, may hold the same text.
  if (status != 0) rest = rest.substr(0, rest.rfind(table + ": error: not written"));
  while (!rest.empty()) {
    string_view message = rest.substr(0, rest.find('\n') + 1);
    rest.remove_prefix(message.size());
    size_t severity = message.find(": ", list.size()) + 2;
    expected.append(message.substr(0, severity));
    string_view text = message.substr(severity);
    bool note = text.substr(0, 6) == "note: ";
    if (!note) {
      consume(text, "warning: ") || consume(text, "error: ");
      expected.append("error: ");
    }
    expected.append(text);
  }
  if (messages > 0)
    expected += table + ": error: not written: " + std::to_string(messages) +
                (messages == 1 ? " error, 0 warnings\n" : " errors, 0 warnings\n");
  check(strict_shown == expected, "strict messages", strict_shown);

  // With carets: each located line is followed by its source line, under
  // the same number, and a caret line; without those, the same messages.
  std::string with_carets;
  check(runBuild(list, table, false, true, with_carets) == status, "status with carets",
        with_carets);
  std::string first_lines;
  string_view carets = with_carets;
  while (!carets.empty()) {
    string_view message = carets.substr(0, carets.find('\n') + 1);
    check(!message.empty(), "unterminated message with carets", carets);
    carets.remove_prefix(message.size());
    if (message[0] == ' ') continue;
    first_lines.append(message);
    string_view place = message;
    if (!consume(place, list) || !consume(place, ":") || place.empty() || place[0] < '0' ||
        place[0] > '9')
      continue;
    std::string number = std::string(place.substr(0, place.find(':')));
    std::string margin = number.size() < 4 ? std::string(4 - number.size(), ' ') : "";
    check(consume(carets, " " + margin + number + " | "), "source line after a message", message);
    carets.remove_prefix(carets.find('\n') + 1);
    string_view caret_line = carets.substr(0, carets.find('\n') + 1);
    check(consume(caret_line, std::string(margin.size() + number.size() + 1, ' ') + " | ") &&
              caret_line.find('^') != string_view::npos,
          "caret line after a source line", message);
  }
  check(first_lines == located, "messages with carets differ", with_carets);
  check(entryCount(dir) == (exists ? 2 : 1), "files left beside the table", dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static uint8_t empty_input[1];  // fmemopen wants a buffer even for no bytes
  void *bytes = size == 0 ? empty_input : const_cast<uint8_t *>(data);
  std::FILE *in = fmemopen(bytes, size, "r");
  memory_stream out, err;
  if (in == nullptr || out.file == nullptr || err.file == nullptr) std::abort();
  int status = runGenerator(in, out.file, err.file);
  std::fclose(in);
  string_view output = out.close(), errors = err.close();

  string_view input(reinterpret_cast<const char *>(data), size);
  std::vector<list_piece> pieces = instructionPieces(input);
  error_summary summary = checkErrors(errors, pieces);
  if (status == 0) {
    check(summary.fatal.empty(), "status 0 after a fatal message", errors);
    checkTable(output, summary, pieces);
  } else {
    check(status == 1, "exit status", std::to_string(status));
    check(output.empty(), "output written on status 1", output);
    check(summary.fatal == one_line_messages[0].text || summary.fatal == one_line_messages[1].text,
          "status 1 without a cpu or modes message", errors);
  }
  checkBuild(input, status, output, summary, pieces);
  return 0;
}
