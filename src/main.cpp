// SPDX-License-Identifier: MIT
// The tablemason command: standard input to standard output.
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "tablemason.hpp"

int main() {
#ifdef _WIN32
  // Bytes pass as they are, as on every other host: no CR before each LF
  // written, and a CR or a Ctrl-Z read is an ordinary byte, not a line end or
  // the end of the list.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // The list reader and the table writer gather their bytes in large blocks
  // of their own. The messages get a static buffer: the streams need no
  // memory that could fail to come.
  static char err_buffer[1 << 12];
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
  return runGenerator(stdin, stdout, stderr);
}
