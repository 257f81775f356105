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
  // Static buffers: the streams need no memory that could fail to come. The
  // table writer gathers its output in large blocks of its own.
  static char in_buffer[1 << 16], err_buffer[1 << 12];
  std::setvbuf(stdin, in_buffer, _IOFBF, sizeof in_buffer);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
  return runGenerator(stdin, stdout, stderr);
}
