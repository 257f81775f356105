// The tablemason command: standard input to standard output.
#include <cstdio>

#include "tablemason.hpp"

int main() {
  // Static buffers: the streams need no memory that could fail to come. The
  // table writer gathers its output in large blocks of its own.
  static char in_buffer[1 << 16], err_buffer[1 << 12];
  std::setvbuf(stdin, in_buffer, _IOFBF, sizeof in_buffer);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
  return runGenerator(stdin, stdout, stderr);
}
