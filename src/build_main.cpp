// The tablemason-build command: the table of a list, written to its file for
// a build, with each message located in the list.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "table_file.hpp"

static const char usage[] = "usage: tablemason-build [--strict] -o TABLE LIST\n";

static const char help[] =
    "usage: tablemason-build [--strict] -o TABLE LIST\n"
    "\n"
    "Writes the opcode table that tablemason makes of the instruction list LIST\n"
    "to the file TABLE, whole or not at all, and leaves TABLE untouched when the\n"
    "table would not change. Messages are located as LIST:LINE:.\n"
    "\n"
    "  -o TABLE    the table file to write\n"
    "  --strict    fail on any message, warnings included\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 when TABLE holds the table, 1 on a failure, 2 on a usage error.\n";

static int failUsage(const char *problem, std::string_view argument) {
  std::fprintf(stderr, "tablemason-build: %s%.*s\n%s", problem, static_cast<int>(argument.size()),
               argument.data(), usage);
  return 2;
}

static int runBuild(const std::vector<std::string> &args) {
  bool strict = false, options_end = false;
  const std::string *table = nullptr, *list = nullptr;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (options_end || arg.empty() || arg[0] != '-') {
      if (list != nullptr) return failUsage("more than one list: ", arg);
      list = &arg;
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      std::fputs(help, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--version") {
      std::fputs("tablemason-build " TABLEMASON_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--strict") {
      strict = true;
    } else if (arg == "-o") {
      if (i + 1 == args.size()) return failUsage("-o needs a file", "");
      if (table != nullptr) return failUsage("more than one -o", "");
      table = &args[++i];
    } else {
      return failUsage("unknown option ", arg);
    }
  }
  if (table == nullptr || table->empty()) return failUsage("no table file (-o TABLE)", "");
  if (list == nullptr || list->empty()) return failUsage("no instruction list", "");
  return buildTableFile(*list, *table, strict, stderr);
}

#ifdef _WIN32

// The command line as UTF-8, whatever the code page, so that any path works.
static std::vector<std::string> commandLine() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; wide != nullptr && i < count; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
    args.push_back(arg);
  }
  LocalFree(wide);
  return args;
}

int main() {
  // Messages pass as bytes, as on every other host.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return runBuild(commandLine());
}

#else

int main(int argc, char **argv) { return runBuild(std::vector<std::string>(argv, argv + argc)); }

#endif
