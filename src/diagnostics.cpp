// SPDX-License-Identifier: MIT
// Messages, plain or located.
#include "diagnostics.hpp"

#include <cstdarg>

std::string_view message_file;
long message_line = 0;
long message_count = 0;

static std::FILE *message_stream = stderr;

void startMessages(std::FILE *err, std::string_view file) {
  message_stream = err;
  message_file = file;
  message_line = 0;
  message_count = 0;
}

// One line: FILE:LINE: then the text without its line ends.
static void showLocated(const char *prefix, const char *format, std::va_list args) {
  // The longest text is a scan message with its 255-byte piece.
  char text[512];
  int length = std::vsnprintf(text, sizeof text, format, args);
  if (length < 0) length = 0;
  auto shown =
      static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
  while (shown > 0 && text[shown - 1] == '\n') --shown;
  std::fprintf(message_stream, "%.*s", static_cast<int>(message_file.size()), message_file.data());
  if (message_line > 0) std::fprintf(message_stream, ":%ld", message_line);
  std::fprintf(message_stream, ": %s%.*s\n", prefix, static_cast<int>(shown), text);
}

void reportProblem(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  if (message_file.empty())
    std::vfprintf(message_stream, format, args);
  else
    showLocated("", format, args);
  va_end(args);
  ++message_count;
}

void reportWarning(const char *format, ...) {
  if (message_file.empty()) return;
  std::va_list args;
  va_start(args, format);
  showLocated("warning: ", format, args);
  va_end(args);
  ++message_count;
}
