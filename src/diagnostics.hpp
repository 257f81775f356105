// SPDX-License-Identifier: MIT
// The messages of a build, as a compiler writes them: located as
// LIST:LINE:COL: SEVERITY: TEXT, the line shown with a caret under what the
// message is about and a fix below it where one is known, notes at other
// lines, each warning named and controlled by -W options, colour on a
// terminal, and on request a SARIF log of them all. tablemason's own messages
// are not these: it writes them itself, as they always were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

// The bytes of `text` from `at`, at most `count` of them, and whether `text`
// begins with `prefix`: as std::string_view's substr and compare, without
// the exception they may throw, so that the programs need no C++ runtime.
inline std::string_view bytesOf(std::string_view text, size_t at, size_t count = SIZE_MAX) {
  if (at > text.size()) at = text.size();
  return std::string_view(text.data() + at, count < text.size() - at ? count : text.size() - at);
}
inline bool startsWith(std::string_view text, std::string_view prefix) {
  return bytesOf(text, 0, prefix.size()) == prefix;
}

// Every warning: its id, its name, whether it is on by default, whether it is
// an error by default, and the summary that --help prints. A new warning is
// one line here.
#define TABLEMASON_WARNINGS(W)                                                                   \
  W(cut_field, "cut-field", true, false, "a token of more than 15 characters is cut")           \
  W(opcode_digit, "opcode-digit", true, false, "an opcode holds a character that is no nibble") \
  W(c_string, "c-string", true, false, "a mnemonic that a C string cannot hold, or a trigraph") \
  W(c_name, "c-name", true, false, "a format that is no C name")                                \
  W(empty_list, "empty-list", true, false, "a list without instructions")                       \
  W(trailing_text, "trailing-text", true, false, "text after the modes, which is ignored")      \
  W(long_line, "long-line", true, false, "a line of more than 255 bytes, read in pieces")       \
  W(nul_byte, "nul-byte", true, false, "a NUL byte, which ends its line")                       \
  W(never_decoded, "never-decoded", true, false, "a row that an earlier row hides")             \
  W(mask_layout, "mask-layout", true, false, "a row that its format's one mask cannot match")   \
  W(opcode_length, "opcode-length", true, false, "an opcode longer than its instruction")       \
  W(skipped_line, "skipped-line", true, true, "a line or a pattern left out of the table")

enum class warning_kind : uint8_t {
#define TABLEMASON_WARNING_ID(id, name, on, error, summary) id,
  TABLEMASON_WARNINGS(TABLEMASON_WARNING_ID)
#undef TABLEMASON_WARNING_ID
};

struct warning_declaration {
  std::string_view name;
  bool on;
  bool error;
  std::string_view summary;
};

extern const warning_declaration warning_declarations[];
extern const size_t warning_count;

// The errors that no option changes, each with the id that the SARIF log
// gives it.
enum class error_kind : uint8_t {
  unknown_cpu,
  unknown_mode,
  read_failed,
  write_failed,
  out_of_memory,
  list_as_table,
  not_written
};

enum class colour_choice : uint8_t { automatic, always, never };

// What the command line asks of the messages.
struct message_settings {
  bool enabled[16];
  bool as_error[16];
  bool silenced;    // -w: no warning that is not an error
  bool carets;      // source lines, carets and fixes
  colour_choice colour;
  long max_errors;  // 0: no limit
  const char *sarif_path;  // null: no log
  const char *version;     // of the program, for the log
};

// The defaults of every warning, carets on, colour when it helps.
message_settings defaultMessageSettings();

// Applies one -W option, given without its "-W" ("no-error=c-string",
// "error"). False when it names no warning.
bool applyWarningOption(message_settings &settings, std::string_view option);

// Starts the messages of a build about `list` on `err`.
void startMessages(std::FILE *err, std::string_view list, const message_settings &settings);

// The list is read in pieces of at most this many bytes that end after a
// newline where one comes first: a longer line is read as several pieces.
constexpr size_t piece_limit = 255;

// What a message about a line of the list is about: the piece `text` of line
// `line` (from 1), which starts `column_offset` bytes into its line. Line
// ends are not part of it.
struct line_piece {
  long line;
  std::string_view text;
  size_t column_offset;
};

// Whether a warning of each kind is shown at all, as the run's settings say:
// checks may skip their work. Read once a row, so it is a table, not a call.
extern bool shown_warnings[16];
inline bool warningShown(warning_kind kind) { return shown_warnings[static_cast<size_t>(kind)]; }

// The lines kept for later messages: the bytes of the list as it was read,
// and where each line that gave rows starts among them. A piece's text is
// found again from its start: a piece ends after a newline or at its limit,
// and its text ends there or at a NUL byte. A line longer than a piece may
// give rows from several of its pieces, which share the line's entry.
// Entries are small, one for each line of most lists; once a line or its
// start passes 32 bits, it and every later one are kept wide.
struct kept_line {
  uint32_t line;
  uint32_t start;  // of the line's first byte among the list's bytes
};
struct wide_kept_line {
  long line;
  size_t start;
};
struct kept_lines {
  char *bytes;
  size_t byte_count, byte_room;
  bool bytes_lost;  // memory ran out for some of them
  kept_line *lines;
  // For each of `lines`, the length of the text of the first of its pieces
  // kept: that at offset 0 of any line whose piece at offset 0 gave rows.
  uint8_t *lengths;
  size_t line_count, line_room;
  // Lines that start below this are kept in `lines`: 32 bits, or 0 once
  // bytes were lost, so that no line can be kept any more.
  size_t narrow_end;
  wide_kept_line *wide_lines;  // after those of `lines`
  size_t wide_count, wide_room;
  long last_line;  // the line kept last, 0 before the first
};
extern kept_lines kept_texts;

// Appends the next `count` bytes of the list as read; once memory runs out,
// no line can be kept any more.
void keepListBytes(const char *bytes, size_t count);

// Makes room for one more kept line; false when memory ran out.
bool growKeptLines();
// Keeps a line whose number or start does not fit a kept_line; false when
// memory ran out, now or for some of the list's bytes.
bool keepWideLine(long line, size_t start);

// Keeps the text of `piece` for messages that come later and point into it:
// the `length` bytes from `start` among the list's bytes, which its line's
// entry finds again. Pieces come in the list's order. False when memory ran
// out. Once a piece, so inline.
inline bool keepLineText(const line_piece &piece, size_t start, size_t length) {
  if (kept_texts.last_line == piece.line) return true;
  const size_t line_start = start - piece.column_offset;
  kept_texts.last_line = piece.line;
  // Each line before this one ends in a newline, so the line's number is at
  // most its start plus 1 and fits wherever its start does.
  if (line_start >= kept_texts.narrow_end) return keepWideLine(piece.line, line_start);
  if (kept_texts.line_count == kept_texts.line_room && !growKeptLines()) return false;
  // Taken once: a store of a byte could be to the count, as far as the
  // compiler knows, which would read it again.
  const size_t at = kept_texts.line_count;
  kept_texts.lengths[at] = static_cast<uint8_t>(length);  // at most piece_limit
  kept_texts.lines[at] = {static_cast<uint32_t>(piece.line), static_cast<uint32_t>(line_start)};
  kept_texts.line_count = at + 1;
  return true;
}
// The piece of `line` from `column_offset` on, of those that gave rows; its
// text is empty when the line was not kept.
line_piece keptPiece(long line, size_t column_offset);

// Where in a line a message points: the byte from 0 and how many it covers.
struct line_span {
  size_t at;
  size_t length;
};

// A message's text gathered in pieces, cut where it would pass its room.
struct message_text {
  char bytes[512];
  size_t size = 0;
  // Inline, so that a piece of known length is copied without a call.
  message_text &add(std::string_view text) {
    size_t count = text.size() < sizeof bytes - size ? text.size() : sizeof bytes - size;
    if (count > 0) std::memcpy(bytes + size, text.data(), count);
    size += count;
    return *this;
  }
  message_text &add(long number);
  std::string_view view() const { return std::string_view(bytes, size); }
};

// A second place that a message involves.
struct message_note {
  line_piece place;
  line_span span;
  std::string_view text;
};

// A warning about `place`, with an optional fix and note. Its severity
// follows the settings.
void warnAt(const line_piece &place, warning_kind kind, line_span span, std::string_view text,
            std::string_view fix = {}, const message_note *note = nullptr);
// A warning about the list as a whole.
void warnInList(warning_kind kind, std::string_view text);
// An error about `place`, about the list as a whole, or about `file` as a
// whole.
void failAt(const line_piece &place, error_kind kind, line_span span, std::string_view text,
            std::string_view fix = {});
void failInList(error_kind kind, std::string_view text);
void failInFile(std::string_view file, error_kind kind, std::string_view text);

// Errors and warnings shown since the run started.
long errorCount();
long warningCount();
// Whether -fmax-errors=N has been reached: the run stops reading.
bool errorLimitReached();

// Between these, messages are written in blocks rather than a line at a time.
void holdMessages();
void releaseMessages();

// Writes `text` whole to the file at `path`; returns 0 or an errno.
using log_writer = int (*)(const char *path, std::string_view text);

// Ends the messages: writes the SARIF log with `write` when one was asked
// for. False when it could not be written, which is reported.
bool finishMessages(log_writer write);

// Writes `text` with every control byte but the tab as a C escape (\n, \x1b),
// so that no byte of it can move the cursor or start a line of its own.
void writeEscaped(std::FILE *out, std::string_view text);
