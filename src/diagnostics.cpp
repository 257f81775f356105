// SPDX-License-Identifier: MIT
// Messages, plain or located.
#include "diagnostics.hpp"

#include <cstdarg>

static std::FILE *message_stream = stderr;
static bool located = false;
static bool strict = false;
static std::string_view message_file;  // what located messages are about
static long message_line = 0;          // 0: the whole file
static long message_count = 0;

static void startMessages(std::FILE *err, bool locate, std::string_view file, bool fail_on_any) {
  message_stream = err;
  located = locate;
  strict = fail_on_any;
  message_file = file;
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
  message_line = 0;
}

long messageCount() { return message_count; }

// Control bytes but the tab; a NUL never reaches a message.
static bool needsEscape(unsigned char c) { return (c < 32 && c != '\t') || c == 127; }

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

void writeEscaped(std::FILE *out, std::string_view text) {
  size_t plain = 0;  // the first byte not yet written
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!needsEscape(c)) continue;
    char bytes[4];
    std::string_view escape = escapeOf(c, bytes);
    std::fwrite(text.data() + plain, 1, i - plain, out);
    std::fwrite(escape.data(), 1, escape.size(), out);
    plain = i + 1;
  }
  std::fwrite(text.data() + plain, 1, text.size() - plain, out);
}

// One line: FILE:LINE: SEVERITY: then the text without its line ends.
static void showLocated(bool error, const char *format, std::va_list args) {
  // The longest text is a scan message with its 255-byte piece.
  char text[512];
  int length = std::vsnprintf(text, sizeof text, format, args);
  if (length < 0) length = 0;
  auto shown =
      static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
  while (shown > 0 && text[shown - 1] == '\n') --shown;
  writeEscaped(message_stream, message_file);
  if (message_line > 0) std::fprintf(message_stream, ":%ld", message_line);
  std::fputs(error || strict ? ": error: " : ": warning: ", message_stream);
  writeEscaped(message_stream, std::string_view(text, shown));
  std::fputc('\n', message_stream);
}

void reportError(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  if (located)
    showLocated(true, format, args);
  else
    std::vfprintf(message_stream, format, args);
  va_end(args);
  ++message_count;
}

void reportSkipped(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  if (located)
    showLocated(false, format, args);
  else
    std::vfprintf(message_stream, format, args);
  va_end(args);
  ++message_count;
}

void reportWarning(const char *format, ...) {
  if (!located) return;
  std::va_list args;
  va_start(args, format);
  showLocated(false, format, args);
  va_end(args);
  ++message_count;
}
