// SPDX-License-Identifier: MIT
// The tablemason-build command: the table of a list, written to its file for
// a build, with each message located in the list.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "diagnostics.hpp"
#include "table_file.hpp"

static const char usage[] = "usage: tablemason-build [--strict] -o TABLE LIST\n";

// What --help shows after the usage line.
static const char help[] =
    "\n"
    "Writes the opcode table that tablemason makes of the instruction list LIST\n"
    "to the file TABLE; tablemason-build(1) says what it does with that file.\n"
    "Messages are located as LIST:LINE: and say whether they are an error or a\n"
    "warning.\n"
    "\n"
    "  -o TABLE    the table file to write, or - for standard output\n"
    "  --strict    fail on any message, warnings included\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 when TABLE holds the table, 1 on a failure, 2 on a usage error.\n";

static int failUsage(const char *problem, const char *argument) {
  std::fprintf(stderr, "tablemason-build: %s", problem);
  writeEscaped(stderr, argument);
  std::fprintf(stderr, "\n%s", usage);
  return 2;
}

static int runBuild(int argc, char **argv) {
  bool strict = false, options_end = false;
  const char *table = nullptr, *list = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options_end || arg.empty() || arg[0] != '-') {
      if (list != nullptr) return failUsage("more than one list: ", argv[i]);
      list = argv[i];
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      std::fputs(usage, stdout);
      std::fputs(help, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--version") {
      std::fputs("tablemason-build " TABLEMASON_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--strict") {
      strict = true;
    } else if (arg == "-o") {
      if (i + 1 == argc) return failUsage("-o needs a file", "");
      if (table != nullptr) return failUsage("more than one -o", "");
      table = argv[++i];
    } else {
      return failUsage("unknown option ", argv[i]);
    }
  }
  if (table == nullptr || *table == '\0') return failUsage("no table file (-o TABLE)", "");
  if (list == nullptr || *list == '\0') return failUsage("no instruction list", "");
  return buildTableFile(list, table, strict, stderr);
}

#ifdef _WIN32

// The command line as UTF-8, whatever the code page, so that any path works.
// Its memory lasts as long as the process.
static char **commandLine(int &argc) {
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wide == nullptr) return nullptr;
  auto **args = static_cast<char **>(std::calloc(static_cast<size_t>(argc) + 1, sizeof(char *)));
  for (int i = 0; args != nullptr && i < argc; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    args[i] = static_cast<char *>(std::malloc(static_cast<size_t>(size)));
    if (args[i] == nullptr) return nullptr;
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, args[i], size, nullptr, nullptr);
  }
  LocalFree(wide);
  return args;
}

int main() {
  // Messages pass as bytes, as on every other host.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  int argc = 0;
  char **argv = commandLine(argc);
  if (argv == nullptr) {
    std::fputs("tablemason-build: Out of memory\n", stderr);
    return 1;
  }
  return runBuild(argc, argv);
}

#else

int main(int argc, char **argv) { return runBuild(argc, argv); }

#endif
