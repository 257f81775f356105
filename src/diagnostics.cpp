// SPDX-License-Identifier: MIT
// Messages, plain or located.
#include "diagnostics.hpp"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstring>

static std::FILE *message_stream = stderr;
static bool located = false;
static bool strict = false;
static std::string_view message_file;  // what located messages are about
static int file_escapes = -1;          // whether its name needs escapes; -1: not yet known
static long message_line = 0;          // 0: the whole file
static long message_count = 0;

static void startMessages(std::FILE *err, bool locate, std::string_view file, bool fail_on_any) {
  message_stream = err;
  located = locate;
  strict = fail_on_any;
  message_file = file;
  file_escapes = -1;
  message_line = 0;
  message_count = 0;
}

void startPlainMessages(std::FILE *err) { startMessages(err, false, {}, false); }

void startLocatedMessages(std::FILE *err, std::string_view file, bool fail_on_any) {
  startMessages(err, true, file, fail_on_any);
}

bool messagesLocated() { return located; }

void locateMessagesAt(long line) { message_line = line; }

void locateMessagesIn(std::string_view file) {
  message_file = file;
  file_escapes = -1;
  message_line = 0;
}

long messageCount() { return message_count; }

// Control bytes but the tab; a NUL never reaches a message.
static constexpr std::array<bool, 256> escaped_bytes = [] {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 32; ++c) escaped[c] = c != '\t';
  escaped[127] = true;
  return escaped;
}();

// The C escape of a control byte: one of the six letters, or two hex digits.
static std::string_view escapeOf(unsigned char c, char (&escape)[4]) {
  static constexpr std::string_view named = "\a\b\f\n\r\v", letters = "abfnrv";
  static constexpr char digits[] = "0123456789abcdef";
  escape[0] = '\\';
  if (size_t at = named.find(static_cast<char>(c)); at != std::string_view::npos) {
    escape[1] = letters[at];
    return std::string_view(escape, 2);
  }
  escape[1] = 'x';
  escape[2] = digits[c >> 4];
  escape[3] = digits[c & 15];
  return std::string_view(escape, 4);
}

// Whether any of the eight bytes of `word` may be a control byte (a tab
// may pass for one): those below 32 and 127.
static bool mayHoldControl(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  uint64_t deletes = word ^ (ones * 127);
  return ((((word - ones * 32) & ~word) | ((deletes - ones) & ~deletes)) & highs) != 0;
}

// The end of the run of bytes from `at` that need no escape. Messages are
// mostly plain text, so it is looked for a word at a time.
static size_t plainRun(std::string_view text, size_t at) {
  for (;;) {
    for (uint64_t word; at + 8 <= text.size(); at += 8) {
      std::memcpy(&word, text.data() + at, 8);
      if (mayHoldControl(word)) break;
    }
    for (size_t end = std::min(at + 8, text.size()); at < end; ++at)
      if (escaped_bytes[static_cast<unsigned char>(text[at])]) return at;
    if (at == text.size()) return at;
  }
}

// Calls `put` with the pieces of `text`, each control byte as its escape.
template <typename sink>
static void putEscaped(std::string_view text, sink put) {
  for (size_t at = 0;;) {
    size_t plain = at;  // the first byte of the run not yet put
    at = plainRun(text, at);
    put(std::string_view(text.data() + plain, at - plain));
    if (at == text.size()) return;
    char bytes[4];
    put(escapeOf(static_cast<unsigned char>(text[at++]), bytes));
  }
}

void writeEscaped(std::FILE *out, std::string_view text) {
  putEscaped(text,
             [out](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), out); });
}

// Located messages are gathered here and written a line at a time, or, while
// held, in blocks: a list with thousands of warnings costs a few writes.
static char pending[1 << 16];
static size_t pending_used = 0;
static bool held = false;

static void writePending() {
  std::fwrite(pending, 1, pending_used, message_stream);
  pending_used = 0;
}

static void putPending(std::string_view text) {
  while (!text.empty()) {
    if (pending_used == sizeof pending) writePending();
    size_t count = std::min(text.size(), sizeof pending - pending_used);
    std::memcpy(pending + pending_used, text.data(), count);
    pending_used += count;
    text.remove_prefix(count);
  }
}

void holdMessages() { held = true; }

void releaseMessages() {
  held = false;
  writePending();
}

static void putEscapedPending(std::string_view text) {
  putEscaped(text, [](std::string_view piece) { putPending(piece); });
}

// A line's start: FILE:LINE: SEVERITY: and a blank.
static void startLine(bool error) {
  if (file_escapes < 0) file_escapes = plainRun(message_file, 0) < message_file.size() ? 1 : 0;
  if (file_escapes != 0)
    putEscapedPending(message_file);
  else
    putPending(message_file);
  if (message_line > 0) {
    char digits[24];
    size_t at = sizeof digits;
    for (unsigned long rest = static_cast<unsigned long>(message_line); rest != 0; rest /= 10)
      digits[--at] = static_cast<char>('0' + rest % 10);
    digits[--at] = ':';
    putPending(std::string_view(digits + at, sizeof digits - at));
  }
  putPending(error || strict ? ": error: " : ": warning: ");
}

static void endLine() {
  putPending("\n");
  if (!held) writePending();
}

// One line: the start, then the text without its line ends.
static void showLine(bool error, std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  startLine(error);
  putEscapedPending(text);
  endLine();
}

static void showLocated(bool error, const char *format, std::va_list args) {
  // The longest text is a scan message with its 255-byte piece.
  char text[512];
  int length = std::vsnprintf(text, sizeof text, format, args);
  if (length < 0) length = 0;
  showLine(error, std::string_view(text, std::min(static_cast<size_t>(length), sizeof text - 1)));
}

// A message in the run's mode, counted.
static void report(bool error, const char *format, std::va_list args) {
  if (located)
    showLocated(error, format, args);
  else
    std::vfprintf(message_stream, format, args);
  ++message_count;
}

void reportError(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  report(true, format, args);
  va_end(args);
}

void reportSkipped(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  report(false, format, args);
  va_end(args);
}

void reportWarning(const char *format, ...) {
  if (!located) return;
  std::va_list args;
  va_start(args, format);
  report(false, format, args);
  va_end(args);
}

void reportWarningText(std::string_view text) {
  if (!located) return;
  showLine(false, text);
  ++message_count;
}
