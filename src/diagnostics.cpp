// SPDX-License-Identifier: MIT
// The messages of a build.
#include "diagnostics.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "decimal.hpp"
#include "file_system.hpp"
#include "owned.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#else
#include <unistd.h>
#endif

const warning_declaration warning_declarations[] = {
#define TABLEMASON_WARNING_DECLARATION(id, name, on, error, summary) {name, on, error, summary},
    TABLEMASON_WARNINGS(TABLEMASON_WARNING_DECLARATION)
#undef TABLEMASON_WARNING_DECLARATION
};
const size_t warning_count = sizeof warning_declarations / sizeof warning_declarations[0];
static_assert(sizeof warning_declarations / sizeof warning_declarations[0] <=
                  sizeof message_settings::enabled,
              "room for every warning in the settings");

// The SARIF ids and summaries of the errors, in the order of error_kind.
static constexpr std::array<warning_declaration, 7> error_declarations = {{
    {"unknown-processor", true, true, "a processor model that is not known"},
    {"unknown-mode", true, true, "a mode that is not known"},
    {"read-error", true, true, "the list could not be read"},
    {"write-error", true, true, "a file could not be written"},
    {"out-of-memory", true, true, "memory ran out"},
    {"list-overwrite", true, true, "the table would overwrite the list"},
    {"not-written", true, true, "the table is not written, for the errors before"},
}};

message_settings defaultMessageSettings() {
  message_settings settings{};
  for (size_t i = 0; i < warning_count; ++i) {
    settings.enabled[i] = warning_declarations[i].on;
    settings.as_error[i] = warning_declarations[i].error;
  }
  settings.carets = true;
  settings.colour = colour_choice::automatic;
  return settings;
}

static int findWarning(std::string_view name) {
  for (size_t i = 0; i < warning_count; ++i)
    if (warning_declarations[i].name == name) return static_cast<int>(i);
  return -1;
}

bool applyWarningOption(message_settings &settings, std::string_view option) {
  if (option == "error" || option == "no-error") {
    for (size_t i = 0; i < warning_count; ++i)
      settings.as_error[i] = option == "error";
    return true;
  }
  bool no = startsWith(option, "no-");
  if (no) option.remove_prefix(3);
  bool error = startsWith(option, "error=");
  if (error) option.remove_prefix(6);
  int found = findWarning(option);
  if (found < 0) return false;
  if (error) {
    settings.as_error[found] = !no;
    // -Werror=NAME turns NAME on as well, as in gcc.
    if (!no) settings.enabled[found] = true;
  } else {
    settings.enabled[found] = !no;
  }
  return true;
}

namespace {
// What the run's messages are about, and where and how they are written.
struct message_run {
  message_settings settings;
  std::FILE *stream;
  bool coloured;
  std::string_view list;  // the file that line messages are about
};
// The messages shown since the run started.
struct message_counts {
  long errors;
  long warnings;
};
}  // namespace

static message_run run = {defaultMessageSettings(), stderr, false, {}};
static message_counts counts = {0, 0};

bool shown_warnings[16];

// Sets shown_warnings as `settings` say; true, so that it can set them at
// start-up too.
static bool noteShownWarnings(const message_settings &settings) {
  static_assert(sizeof shown_warnings == sizeof settings.enabled, "a place for each warning");
  for (size_t i = 0; i < sizeof shown_warnings; ++i)
    shown_warnings[i] = settings.enabled[i] && (settings.as_error[i] || !settings.silenced);
  return true;
}
[[maybe_unused]] static const bool defaults_noted = noteShownWarnings(run.settings);

// Control bytes but the tab; a NUL never reaches a message.
static constexpr std::array<bool, 256> escaped_bytes = [] {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 32; ++c) escaped[c] = c != '\t';
  escaped[127] = true;
  return escaped;
}();

// What stands for each byte that ends a plain run: the C escape of a control
// byte, one of the six letters or two hex digits, and the tab itself, which
// only a source line widens.
namespace {
struct byte_escape {
  char bytes[4];
  uint8_t size;
};
}  // namespace

static constexpr std::array<byte_escape, 256> escapes = [] {
  std::array<byte_escape, 256> table{};
  constexpr char digits[] = "0123456789abcdef";
  for (size_t c = 0; c < table.size(); ++c)
    if (escaped_bytes[c]) table[c] = {{'\\', 'x', digits[c >> 4], digits[c & 15]}, 4};
  constexpr std::string_view named = "\a\b\f\n\r\v", letters = "abfnrv";
  for (size_t i = 0; i < named.size(); ++i)
    table[static_cast<unsigned char>(named[i])] = {{'\\', letters[i], '\0', '\0'}, 2};
  table['\t'] = {{'\t', '\0', '\0', '\0'}, 1};
  return table;
}();

// The display columns of each byte of a run that a message copies as it is:
// 1, or 0 for a byte that goes on a UTF-8 character. A control byte, or a
// tab, which a source line widens, ends the run: -1.
static constexpr std::array<int8_t, 256> run_columns = [] {
  std::array<int8_t, 256> columns{};
  for (size_t c = 0; c < columns.size(); ++c) {
    int8_t width = (c & 0xc0) == 0x80 ? 0 : 1;
    columns[c] = escaped_bytes[c] || c == '\t' ? int8_t{-1} : width;
  }
  return columns;
}();

// How many bytes at the start of `text` are copied as they are; the columns
// that they take are added to `column`.
static size_t plainRun(const char *text, size_t size, size_t &column) {
  size_t at = 0;
  for (int8_t width; at < size && (width = run_columns[static_cast<unsigned char>(text[at])]) >= 0;
       ++at)
    column += static_cast<size_t>(width);
  return at;
}

// Writes `text` at `out` with each control byte as its escape, and returns
// the end: at most 4 bytes for each of its bytes.
static char *copyEscaped(char *out, const char *text, size_t size) {
  for (size_t columns = 0;;) {
    size_t run = plainRun(text, size, columns);
    if (run > 0) std::memcpy(out, text, run);
    out += run;
    if (run == size) return out;
    const byte_escape &escape = escapes[static_cast<unsigned char>(text[run])];
    std::memcpy(out, escape.bytes, 4);
    out += escape.size;
    text += run + 1;
    size -= run + 1;
  }
}

void writeEscaped(std::FILE *out, std::string_view text) {
  char escaped[4 * 256];
  for (size_t at = 0; at < text.size(); at += 256) {
    size_t count = std::min(text.size() - at, size_t{256});
    char *end = copyEscaped(escaped, text.data() + at, count);
    std::fwrite(escaped, 1, static_cast<size_t>(end - escaped), out);
  }
}

// The decimal digits of `number`, in `digits`.
static std::string_view decimal(unsigned long number, char (&digits)[24]) {
  return std::string_view(digits, static_cast<size_t>(putDecimal(digits, number) - digits));
}

message_text &message_text::add(long number) {
  char digits[24];
  if (number < 0) add("-");
  return add(decimal(static_cast<unsigned long>(number < 0 ? -number : number), digits));
}

// Messages are gathered here and written a message at a time, or, while
// held, in blocks: a list with thousands of warnings costs a few writes.
// Each part of a message is written straight into it, with room made first
// for the most that the part can take.
namespace {
struct pending_output {
  char bytes[1 << 16];
  size_t used;
  bool held;
};
}  // namespace

static pending_output pending;

static void writePending() {
  std::fwrite(pending.bytes, 1, pending.used, run.stream);
  pending.used = 0;
}

// Where `count` more bytes can go, at most a quarter of the buffer; they are
// kept by pendingUpTo.
static char *pendingRoom(size_t count) {
  if (sizeof pending.bytes - pending.used < count) writePending();
  return pending.bytes + pending.used;
}

static void pendingUpTo(const char *end) { pending.used = static_cast<size_t>(end - pending.bytes); }

// Texts of any length go in pieces of this many bytes, each of whose
// escapes or widened tabs fit the room that pendingRoom makes.
static constexpr size_t piece_bytes = sizeof pending.bytes / 4 / 8;

static char *put(char *out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

static void putPending(std::string_view text) {
  for (size_t at = 0; at < text.size(); at += piece_bytes) {
    std::string_view piece = bytesOf(text, at, piece_bytes);
    pendingUpTo(put(pendingRoom(piece.size()), piece));
  }
}

void holdMessages() { pending.held = true; }

void releaseMessages() {
  pending.held = false;
  writePending();
}

static void putEscapedPending(std::string_view text) {
  for (size_t at = 0; at < text.size(); at += piece_bytes) {
    size_t count = std::min(text.size() - at, piece_bytes);
    pendingUpTo(copyEscaped(pendingRoom(4 * count), text.data() + at, count));
  }
}

// gcc's colours.
static constexpr std::string_view bold = "\033[01m\033[K", red = "\033[01;31m\033[K",
                                  magenta = "\033[01;35m\033[K", cyan = "\033[01;36m\033[K",
                                  caret_green = "\033[01;32m\033[K", fix_green = "\033[32m\033[K",
                                  plain = "\033[m\033[K";
// Room for a colour's bytes.
static constexpr size_t colour_room = 16;

static char *putColour(char *out, std::string_view colour) {
  return run.coloured ? put(out, colour) : out;
}

static void putColour(std::string_view colour) {
  if (run.coloured) putPending(colour);
}

// `count` bytes of `c`.
static void putRepeated(char c, size_t count) {
  for (size_t left = count; left > 0;) {
    size_t piece = std::min(left, 4 * piece_bytes);
    char *out = pendingRoom(piece);
    std::memset(out, c, piece);
    pendingUpTo(out + piece);
    left -= piece;
  }
}

// Display columns, as the caret line counts them: a tab reaches the next
// multiple of 8, a control byte is as wide as its escape, and a UTF-8
// character is one column wide, counted at its first byte.
static size_t columnAfter(const char *text, size_t size, size_t column) {
  for (;;) {
    size_t run = plainRun(text, size, column);
    if (run == size) return column;
    auto c = static_cast<unsigned char>(text[run]);
    column += c == '\t' ? 8 - column % 8 : escapes[c].size;
    text += run + 1;
    size -= run + 1;
  }
}

// Writes a piece of a source line as it is shown, from display column
// `column`, which it moves on: at most 8 bytes for each of its bytes. Sets
// `widened` when a tab or a control byte made the piece wider.
static char *copyShown(char *out, const char *text, size_t size, size_t &column, bool &widened) {
  for (;;) {
    size_t run = plainRun(text, size, column);
    if (run > 0) std::memcpy(out, text, run);
    out += run;
    if (run == size) return out;
    widened = true;
    auto c = static_cast<unsigned char>(text[run]);
    if (c == '\t') {
      size_t width = 8 - column % 8;
      std::memset(out, ' ', 8);
      out += width;
      column += width;
    } else {
      std::memcpy(out, escapes[c].bytes, 4);
      out += escapes[c].size;
      column += escapes[c].size;
    }
    text += run + 1;
    size -= run + 1;
  }
}

// "    2 | " for the line's `number`, or its blank form, as gcc writes the
// margin.
static void putMargin(std::string_view number, bool blank) {
  size_t width = std::max<size_t>(number.size(), 4);
  char *out = pendingRoom(width + 4);
  std::memset(out, ' ', width + 1);
  if (!blank) put(out + 1 + width - number.size(), number);
  pendingUpTo(put(out + width + 1, " | "));
}

// The line, then a caret under the span and a tilde under the rest of it,
// then the fix under the caret.
static void showSource(long line, std::string_view text, line_span span, std::string_view fix) {
  char digits[24];
  std::string_view number = decimal(static_cast<unsigned long>(line), digits);
  putMargin(number, false);
  size_t column = 0;
  bool widened = false;
  for (size_t at = 0; at < text.size(); at += piece_bytes) {
    size_t count = std::min(text.size() - at, piece_bytes);
    pendingUpTo(copyShown(pendingRoom(8 * count), text.data() + at, count, column, widened));
  }
  putPending("\n");
  putMargin(number, true);
  size_t shown_at = std::min(span.at, text.size());
  size_t stop = std::min(span.at + span.length, text.size());
  // A line of one column a byte needs no second look.
  bool bytes_are_columns = !widened && column == text.size();
  size_t start = bytes_are_columns ? shown_at : columnAfter(text.data(), shown_at, 0);
  size_t end = stop <= shown_at   ? start
               : bytes_are_columns ? start + (stop - shown_at)
                                   : columnAfter(text.data() + shown_at, stop - shown_at, start);
  putRepeated(' ', start);
  pendingUpTo(put(putColour(pendingRoom(colour_room + 1), caret_green), "^"));
  if (end > start + 1) putRepeated('~', end - start - 1);
  pendingUpTo(put(putColour(pendingRoom(colour_room + 1), plain), "\n"));
  if (fix.empty()) return;
  putMargin(number, true);
  putRepeated(' ', start);
  putColour(fix_green);
  putEscapedPending(fix);
  pendingUpTo(put(putColour(pendingRoom(colour_room + 1), plain), "\n"));
}

namespace {
template <typename item>
struct growing {
  item *items = nullptr;
  size_t size = 0;
  size_t room = 0;
  growing() = default;
  growing(const growing &) = delete;
  growing &operator=(const growing &) = delete;
  ~growing() { std::free(items); }
  bool append(const item *more, size_t count) {
    if (count == 0) return true;
    if (size + count > room) {
      size_t wanted = std::max(room * 2, size + count + 256);
      void *grown = std::realloc(items, wanted * sizeof(item));
      if (grown == nullptr) return false;
      items = static_cast<item *>(grown);
      room = wanted;
    }
    std::memcpy(items + size, more, count * sizeof(item));
    size += count;
    return true;
  }
  bool append(std::string_view text) { return append(text.data(), text.size()); }
  void clear() { size = 0; }
};
// JSON as it is written, and whether memory ran out for some of it.
struct json_text {
  growing<char> bytes;
  bool lost = false;
};
}  // namespace

kept_lines kept_texts = {};

static void freeKeptLines() {
  std::free(kept_texts.bytes);
  std::free(kept_texts.lines);
  std::free(kept_texts.lengths);
  std::free(kept_texts.wide_lines);
  kept_texts = {};
}
// The kept lines last as long as the process.
static const released_on_exit<freeKeptLines> kept_lines_freed;
// The results of the SARIF log, written as the messages come.
static json_text sarif_results;

void keepListBytes(const char *bytes, size_t count) {
  if (kept_texts.bytes_lost || count == 0) return;
  if (kept_texts.byte_room - kept_texts.byte_count < count) {
    size_t wanted = std::max({kept_texts.byte_room * 2, kept_texts.byte_count + count,
                              first_growing_bytes});
    void *grown = count > SIZE_MAX - kept_texts.byte_count ? nullptr
                                                           : std::realloc(kept_texts.bytes, wanted);
    if (grown == nullptr) {
      kept_texts.bytes_lost = true;
      kept_texts.narrow_end = 0;
      return;
    }
    kept_texts.bytes = static_cast<char *>(grown);
    kept_texts.byte_room = wanted;
  }
  std::memcpy(kept_texts.bytes + kept_texts.byte_count, bytes, count);
  kept_texts.byte_count += count;
}

bool growKeptLines() {
  size_t wanted =
      kept_texts.line_room == 0 ? first_growing_bytes / sizeof(kept_line) : kept_texts.line_room * 2;
  if (wanted > SIZE_MAX / sizeof(kept_line)) return false;
  void *grown = std::realloc(kept_texts.lines, wanted * sizeof(kept_line));
  if (grown == nullptr) return false;
  kept_texts.lines = static_cast<kept_line *>(grown);
  grown = std::realloc(kept_texts.lengths, wanted);
  if (grown == nullptr) return false;
  kept_texts.lengths = static_cast<uint8_t *>(grown);
  kept_texts.line_room = wanted;
  return true;
}

bool keepWideLine(long line, size_t start) {
  if (kept_texts.bytes_lost) return false;
  if (kept_texts.wide_count == kept_texts.wide_room) {
    size_t wanted = kept_texts.wide_room * 2 + 16;
    if (wanted > SIZE_MAX / sizeof(wide_kept_line)) return false;
    void *grown = std::realloc(kept_texts.wide_lines, wanted * sizeof(wide_kept_line));
    if (grown == nullptr) return false;
    kept_texts.wide_lines = static_cast<wide_kept_line *>(grown);
    kept_texts.wide_room = wanted;
  }
  kept_texts.wide_lines[kept_texts.wide_count++] = {line, start};
  return true;
}

// The entry of `line` among `count` kept in the list's order, or null.
template <typename entry>
static const entry *findKeptLine(const entry *lines, size_t count, long line) {
  if (count == 0) return nullptr;
  // At most one entry a line, so line N is kept at index N - 1 or before;
  // in a list without comments or blank lines, just there.
  size_t last = static_cast<size_t>(line - 1) < count ? static_cast<size_t>(line - 1) : count - 1;
  const entry *found = lines + last;
  if (static_cast<long>(found->line) == line) return found;
  const entry *begin = lines, *end = found + 1;
  if (static_cast<long>(found->line) < line) {
    begin = end;
    end = lines + count;
  }
  found = std::lower_bound(begin, end, line, [](const entry &each, long wanted) {
    return static_cast<long>(each.line) < wanted;
  });
  return found != end && static_cast<long>(found->line) == line ? found : nullptr;
}

line_piece keptPiece(long line, size_t column_offset) {
  line_piece none{line, {}, column_offset};
  if (line < 1) return none;
  size_t line_start = 0;
  // The wide lines come after all others.
  if (const kept_line *found = findKeptLine(kept_texts.lines, kept_texts.line_count, line)) {
    line_start = found->start;
    if (column_offset == 0)
      return {line,
              std::string_view(kept_texts.bytes + line_start, kept_texts.lengths[found - kept_texts.lines]),
              0};
  } else {
    const wide_kept_line *wide = findKeptLine(kept_texts.wide_lines, kept_texts.wide_count, line);
    if (wide == nullptr) return none;
    line_start = wide->start;
  }
  if (line_start > kept_texts.byte_count || column_offset > kept_texts.byte_count - line_start)
    return none;
  const size_t start = line_start + column_offset;
  const char *text = kept_texts.bytes + start;
  const size_t limit = std::min(kept_texts.byte_count - start, piece_limit);
  size_t length = 0;
  while (length < limit && text[length] != '\n' && text[length] != '\0') ++length;
  return {line, std::string_view(text, length), column_offset};
}

// Whether colour helps on `err`: a terminal that takes escapes, unless
// NO_COLOR says no. On Windows the console's escape mode is turned on for it.
static bool isColourTerminal(std::FILE *err) {
  const char *no_color = std::getenv("NO_COLOR");
  const char *term = std::getenv("TERM");
  if ((no_color != nullptr && *no_color != '\0') || (term != nullptr && std::strcmp(term, "dumb") == 0))
    return false;
#ifdef _WIN32
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(err)));
  DWORD mode = 0;
  return GetConsoleMode(console, &mode) != 0 &&
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
  return term != nullptr && isatty(fileno(err)) != 0;
#endif
}

void startMessages(std::FILE *err, std::string_view list, const message_settings &chosen) {
  bool coloured = chosen.colour == colour_choice::always ||
                  (chosen.colour == colour_choice::automatic && isColourTerminal(err));
  run = {chosen, err, coloured, list};
  noteShownWarnings(chosen);
  counts = {0, 0};
  kept_texts.byte_count = kept_texts.line_count = kept_texts.wide_count = 0;
  kept_texts.bytes_lost = false;
  kept_texts.narrow_end = UINT32_MAX;
  kept_texts.last_line = 0;
  sarif_results.bytes.clear();
  sarif_results.lost = false;
}


long errorCount() { return counts.errors; }
long warningCount() { return counts.warnings; }

bool errorLimitReached() {
  return run.settings.max_errors > 0 && counts.errors >= run.settings.max_errors;
}

// The SARIF log: JSON strings, valid UTF-8 whatever the list holds.
static void putJsonString(json_text &out, std::string_view text) {
  bool fits = out.bytes.append("\"");
  for (size_t at = 0; at < text.size(); ++at) {
    auto c = static_cast<unsigned char>(text[at]);
    size_t length = c < 0x80 ? 1 : c >= 0xc2 && c < 0xe0 ? 2 : c >= 0xe0 && c < 0xf0 ? 3
                                : c >= 0xf0 && c < 0xf5             ? 4
                                                                    : 0;
    for (size_t k = 1; k < length; ++k)
      if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xc0) != 0x80)
        length = 0;
    if (length == 0) {
      fits = fits && out.bytes.append("\\ufffd");
    } else if (c == '"' || c == '\\') {
      const char escaped[2] = {'\\', static_cast<char>(c)};
      fits = fits && out.bytes.append(escaped, 2);
    } else if (c < 0x20) {
      static constexpr char digits[] = "0123456789abcdef";
      const char escaped[6] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
      fits = fits && out.bytes.append(escaped, 6);
    } else {
      fits = fits && out.bytes.append(bytesOf(text, at, length));
      at += length - 1;
    }
  }
  out.lost = out.lost || !(fits && out.bytes.append("\""));
}

static void putJson(json_text &out, std::string_view text) {
  out.lost = out.lost || !out.bytes.append(text);
}

static void putJsonNumber(json_text &out, size_t number) {
  char digits[24];
  putJson(out, decimal(number, digits));
}

// A URI for a path: file:///PATH for an absolute one (file:///C:/... on
// Windows), else a relative reference, with '\\' as '/' and bytes other than
// unreserved ones and '/' percent-encoded, so that spaces and letters of any
// script pass.
static void putJsonUri(json_text &out, std::string_view path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  putJson(out, "\"");
  bool drive = path.size() >= 3 && path[1] == ':' && isPathSeparator(path[2]) &&
               ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  if (drive) {
    putJson(out, "file:///");
    putJson(out, bytesOf(path, 0, 2));
    path = bytesOf(path, 2);
  } else if (!path.empty() && isPathSeparator(path[0])) {
    putJson(out, "file://");
  }
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    bool plain_byte = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || std::strchr("-._~/", byte) != nullptr;
    if (isPathSeparator(c)) {
      putJson(out, "/");
    } else if (plain_byte) {
      putJson(out, std::string_view(&c, 1));
    } else {
      const char encoded[3] = {'%', digits[byte >> 4], digits[byte & 15]};
      putJson(out, std::string_view(encoded, 3));
    }
  }
  putJson(out, "\"");
}

// The column of byte `at` in Unicode code points, from 1, as SARIF counts.
static size_t codePointColumn(std::string_view text, size_t at) {
  size_t column = 1;
  for (size_t i = 0; i < std::min(at, text.size()); ++i)
    column += (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80 ? 0 : 1;
  return column + (at > text.size() ? at - text.size() : 0);
}

static void putJsonPlace(std::string_view file, long line, std::string_view text, line_span span,
                         size_t offset) {
  putJson(sarif_results, "{\"physicalLocation\":{\"artifactLocation\":{\"uri\":");
  putJsonUri(sarif_results, file);
  putJson(sarif_results, "}");
  if (line > 0) {
    size_t start = codePointColumn(text, span.at);
    size_t end = std::max(codePointColumn(text, span.at + span.length), start + 1);
    putJson(sarif_results, ",\"region\":{\"startLine\":");
    putJsonNumber(sarif_results, static_cast<size_t>(line));
    putJson(sarif_results, ",\"startColumn\":");
    putJsonNumber(sarif_results, start + offset);
    putJson(sarif_results, ",\"endColumn\":");
    putJsonNumber(sarif_results, end + offset);
    putJson(sarif_results, "}");
  }
  putJson(sarif_results, "}}");
}

namespace {
// One message: where, what, and its fix and note.
struct shown_message {
  std::string_view rule;  // the warning's name, or the error's id
  bool tagged;            // a warning, whose name ends its first line
  bool error;
  std::string_view file;
  long line;              // 0: about the file
  std::string_view text;  // of the line, for the caret
  size_t offset;          // of that text within its line
  line_span span;
  std::string_view message;
  std::string_view fix;
  const message_note *note;
};
}  // namespace

static void recordInLog(const shown_message &m) {
  if (run.settings.sarif_path == nullptr) return;
  if (sarif_results.bytes.size > 0) putJson(sarif_results, ",");
  putJson(sarif_results, "\n    {\"ruleId\":");
  putJsonString(sarif_results, m.rule);
  putJson(sarif_results, ",\"level\":");
  putJson(sarif_results, m.error ? "\"error\"" : "\"warning\"");
  putJson(sarif_results, ",\"message\":{\"text\":");
  putJsonString(sarif_results, m.message);
  putJson(sarif_results, "},\"locations\":[");
  putJsonPlace(m.file, m.line, m.text, m.span, m.offset);
  putJson(sarif_results, "]");
  if (m.note != nullptr) {
    putJson(sarif_results, ",\"relatedLocations\":[");
    const line_piece &place = m.note->place;
    putJsonPlace(run.list, place.line, place.text, m.note->span, place.column_offset);
    sarif_results.bytes.size -= 1;  // the location goes on with its id and message
    putJson(sarif_results, ",\"id\":1,\"message\":{\"text\":");
    putJsonString(sarif_results, m.note->text);
    putJson(sarif_results, "}}]");
  }
  if (!m.fix.empty()) {
    putJson(sarif_results, ",\"fixes\":[{\"description\":{\"text\":");
    message_text description;
    putJsonString(sarif_results, description.add("write '").add(m.fix).add("'").view());
    putJson(sarif_results, "},\"artifactChanges\":[{\"artifactLocation\":{\"uri\":");
    putJsonUri(sarif_results, m.file);
    putJson(sarif_results, "},\"replacements\":[{\"deletedRegion\":");
    size_t start = codePointColumn(m.text, m.span.at) + m.offset;
    size_t end = codePointColumn(m.text, m.span.at + m.span.length) + m.offset;
    putJson(sarif_results, "{\"startLine\":");
    putJsonNumber(sarif_results, static_cast<size_t>(m.line));
    putJson(sarif_results, ",\"startColumn\":");
    putJsonNumber(sarif_results, start);
    putJson(sarif_results, ",\"endColumn\":");
    putJsonNumber(sarif_results, end);
    putJson(sarif_results, "},\"insertedContent\":{\"text\":");
    putJsonString(sarif_results, m.fix);
    putJson(sarif_results, "}}]}]}]");
  }
  putJson(sarif_results, "}");
}

// FILE:LINE:COL: SEVERITY: as the start of a message's first line.
static void putPlace(std::string_view file, long line, size_t column, std::string_view severity,
                     std::string_view colour) {
  putColour(bold);
  putEscapedPending(file);
  // Two numbers of at most 20 digits and their colons, the colours, the rest.
  char *out = pendingRoom(48 + 4 * colour_room + severity.size());
  if (line > 0) {
    *out++ = ':';
    out = putDecimal(out, static_cast<unsigned long>(line));
    *out++ = ':';
    out = putDecimal(out, column);
  }
  *out++ = ':';
  out = putColour(out, plain);
  *out++ = ' ';
  out = put(putColour(out, colour), severity);
  out = putColour(out, plain);
  *out++ = ' ';
  pendingUpTo(out);
}

static void show(shown_message m) {
  // Past the end of the line is its end: the line end is not shown.
  m.span.at = std::min(m.span.at, m.text.size());
  size_t column = m.offset + m.span.at + 1;
  putPlace(m.file, m.line, column, m.error ? "error:" : "warning:", m.error ? red : magenta);
  putEscapedPending(m.message);
  char *out = pendingRoom(2 * colour_room + m.rule.size() + 6);
  if (m.tagged) {
    out = put(putColour(put(out, " ["), m.error ? red : magenta), "-W");
    out = put(putColour(put(out, m.rule), plain), "]");
  }
  pendingUpTo(put(out, "\n"));
  if (m.line > 0 && run.settings.carets) showSource(m.line, m.text, m.span, m.fix);
  if (m.note != nullptr) {
    const line_piece &place = m.note->place;
    putPlace(run.list, place.line, place.column_offset + m.note->span.at + 1, "note:", cyan);
    putEscapedPending(m.note->text);
    putPending("\n");
    if (run.settings.carets) showSource(place.line, place.text, m.note->span, {});
  }
  if (!pending.held) writePending();
  recordInLog(m);
  ++(m.error ? counts.errors : counts.warnings);
}

static void warnWith(warning_kind kind, std::string_view file, const line_piece &place,
                     line_span span, std::string_view message, std::string_view fix,
                     const message_note *note) {
  if (!warningShown(kind)) return;
  auto i = static_cast<size_t>(kind);
  show({warning_declarations[i].name, true, run.settings.as_error[i], file, place.line, place.text,
        place.column_offset, span, message, fix, note});
}

static void failWith(error_kind kind, std::string_view file, const line_piece &place,
                     line_span span, std::string_view message, std::string_view fix) {
  show({error_declarations[static_cast<size_t>(kind)].name, false, true, file, place.line,
        place.text, place.column_offset, span, message, fix, nullptr});
}

void warnAt(const line_piece &place, warning_kind kind, line_span span, std::string_view text,
            std::string_view fix, const message_note *note) {
  warnWith(kind, run.list, place, span, text, fix, note);
}

void warnInList(warning_kind kind, std::string_view text) {
  warnWith(kind, run.list, {0, {}, 0}, {}, text, {}, nullptr);
}

void failAt(const line_piece &place, error_kind kind, line_span span, std::string_view text,
            std::string_view fix) {
  failWith(kind, run.list, place, span, text, fix);
}

void failInList(error_kind kind, std::string_view text) {
  failWith(kind, run.list, {0, {}, 0}, {}, text, {});
}

void failInFile(std::string_view file, error_kind kind, std::string_view text) {
  failWith(kind, file, {0, {}, 0}, {}, text, {});
}

static void putJsonRule(json_text &out, const warning_declaration &rule, bool first) {
  putJson(out, first ? "\n      {\"id\":" : ",\n      {\"id\":");
  putJsonString(out, rule.name);
  putJson(out, ",\"shortDescription\":{\"text\":");
  putJsonString(out, rule.summary);
  putJson(out, "},\"defaultConfiguration\":{\"enabled\":");
  putJson(out, rule.on ? "true" : "false");
  putJson(out, ",\"level\":");
  putJson(out, rule.error ? "\"error\"" : "\"warning\"");
  putJson(out, "}}");
}

bool finishMessages(log_writer write) {
  if (run.settings.sarif_path == nullptr) return true;
  json_text log;
  putJson(log,
          "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
          "  \"version\": \"2.1.0\",\n  \"runs\": [{\n    \"tool\": {\"driver\": {\"name\": "
          "\"tablemason-build\", \"version\": ");
  putJsonString(log, run.settings.version != nullptr ? run.settings.version : "");
  putJson(log, ", \"rules\": [");
  for (size_t i = 0; i < warning_count; ++i) putJsonRule(log, warning_declarations[i], i == 0);
  for (const warning_declaration &rule : error_declarations) putJsonRule(log, rule, false);
  putJson(log, "]}},\n    \"columnKind\": \"unicodeCodePoints\",\n    \"results\": [");
  putJson(log, std::string_view(sarif_results.bytes.items, sarif_results.bytes.size));
  putJson(log, "]\n  }]\n}\n");
  std::string_view whole(log.bytes.items, log.bytes.size);
  int error = sarif_results.lost || log.lost ? ENOMEM : write(run.settings.sarif_path, whole);
  if (error == 0) return true;
  message_text text;
  failInFile(run.settings.sarif_path, error_kind::write_failed,
             text.add("Couldn't write the SARIF log: ").add(std::strerror(error)).view());
  return false;
}
