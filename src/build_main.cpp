// SPDX-License-Identifier: MIT
// The tablemason-build command: the table of a list, written to its file for
// a build, with each message located in the list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "diagnostics.hpp"
#include "table_file.hpp"

// Turns the command line into a list path, a table path and message settings, and hands them to
// buildTableFile, whose result becomes the exit status. runBuild walks the arguments once from
// left to right, changing the settings as it goes, and stops at the first argument it can't
// accept. The fail helpers print the reason and the usage line to stderr and return 2, so that a
// caller can return their result directly. On Windows, main first rebuilds the arguments as UTF-8;
// elsewhere they go to runBuild as they came.
static const char usage[] = "usage: tablemason-build [OPTION...] -o TABLE LIST\n";

// What --help shows after the usage line: each option on a line of its own,
// then each warning, both beginning with two blanks.
static const char help_options[] =
    "\n"
    "Writes the opcode table that tablemason makes of the instruction list LIST\n"
    "to the file TABLE; tablemason-build(1) says what it does with that file.\n"
    "Messages are located as LIST:LINE:COL:, say whether they are an error, a\n"
    "warning or a note, and show the line with a caret under the place.\n"
    "\n"
    "  -o TABLE, --output=TABLE  the table file to write, or - for standard output\n"
    "  -Wno-NAME                 turn the warning NAME off (-WNAME turns it on)\n"
    "  -Werror[=NAME]            make every warning, or the warning NAME, an error\n"
    "  -Wno-error=NAME           make the warning NAME only a warning\n"
    "  -w                        show no warning that is not an error\n"
    "  --strict                  the same as -Werror\n"
    "  -fmax-errors=N            stop after N errors (0: no limit)\n"
    "  -fno-caret-diagnostics    one line for each message: no source line and caret\n"
    "  --color=WHEN              colour messages: auto (on a terminal), always, never\n"
    "  --sarif=FILE              also write the messages to FILE as SARIF 2.1.0\n"
    "  --help                    show this help and exit\n"
    "  --version                 show the version and exit\n"
    "\n"
    "Long options may be shortened to a unique prefix; their values follow as\n"
    "--option=VALUE or as the next argument. The last of two options wins.\n"
    "\n"
    "Warnings, on by default unless said; an error by default where said:\n";

// Kept apart from help_options because showHelp prints the list of warnings between the two.
static const char help_end[] =
    "\n"
    "Exit status: 0 when TABLE holds the table, 1 on a failure, 2 on a usage error.\n";

static void showHelp() {
  std::fputs(usage, stdout);
  std::fputs(help_options, stdout);
  for (size_t i = 0; i < warning_count; ++i) {
    const warning_declaration &w = warning_declarations[i];
    // Worked out as int, since a name longer than 20 bytes would make an unsigned difference wrap
    // round. A name of 12 bytes gets 8 blanks, so its summary starts after 4 + 12 + 8 = 24
    // columns; from 19 bytes on the gap stays at 2 blanks.
    int pad = 20 - static_cast<int>(w.name.size());
    std::printf("  -W%.*s%*s%.*s%s\n", static_cast<int>(w.name.size()), w.name.data(),
                pad < 2 ? 2 : pad, "", static_cast<int>(w.summary.size()), w.summary.data(),
                w.error ? " (an error)" : w.on ? "" : " (off)");
  }
  std::fputs(help_end, stdout);
}

// A problem that is followed by an argument ends in its own blank or colon, as nothing is put
// between the two. The argument is the user's text and so goes through writeEscaped; the problem
// is one of this program's own strings.
static int failUsage(std::string_view problem, std::string_view argument = {}) {
  std::fprintf(stderr, "tablemason-build: %.*s", static_cast<int>(problem.size()), problem.data());
  writeEscaped(stderr, argument);
  std::fprintf(stderr, "\n%s", usage);
  return 2;
}

// A long option, named whole, given without the value it needs or with one
// it takes none.
static int failOption(std::string_view name, const char *problem) {
  // The name comes from long_options, not from the user, so it is printed without escaping and in
  // full even when a prefix was typed.
  std::fprintf(stderr, "tablemason-build: --%.*s %s\n%s", static_cast<int>(name.size()),
               name.data(), problem, usage);
  return 2;
}

// Takes the option as typed, with its -W, and lists every declared warning name so that the user
// can pick the right one.
static int failWarningName(std::string_view option) {
  std::fputs("tablemason-build: unknown warning option ", stderr);
  writeEscaped(stderr, option);
  std::fputs("; the warnings are", stderr);
  for (size_t i = 0; i < warning_count; ++i)
    std::fprintf(stderr, " %.*s", static_cast<int>(warning_declarations[i].name.size()),
                 warning_declarations[i].name.data());
  std::fprintf(stderr, "\n%s", usage);
  return 2;
}

namespace {
enum class option_id : uint8_t { output, strict, sarif, color, help, version };
struct long_option {
  std::string_view name;
  // Decides whether runBuild may consume the next argument as the value, so a wrong entry here
  // would also shift how the rest of the line is read.
  bool takes_value;
  option_id id;
};
}  // namespace

// In the order of their names, so that an ambiguous prefix lists them so.
static constexpr long_option long_options[] = {
    {"color", true, option_id::color},     {"help", false, option_id::help},
    {"output", true, option_id::output},   {"sarif", true, option_id::sarif},
    {"strict", false, option_id::strict},  {"version", false, option_id::version},
};

// The long option that `name` spells whole, or else is the only one to begin
// with, as getopt_long takes it; null when none or several are.
static const long_option *findLongOption(std::string_view name, bool &ambiguous) {
  const long_option *found = nullptr;
  ambiguous = false;
  for (const long_option &option : long_options) {
    // A whole name wins at once, even over longer names that begin with it. Because the table is
    // sorted, such a name comes before the longer ones, so `ambiguous` is still false here.
    if (option.name == name) return &option;
    if (!startsWith(option.name, name)) continue;
    // The second match sets this and later ones keep it set, as `found` is never cleared. "st"
    // matches strict alone, while "s" matches sarif and then strict and gives null.
    ambiguous = found != nullptr;
    found = &option;
  }
  return ambiguous ? nullptr : found;
}

// Applies the same prefix test as findLongOption, so it names exactly the options that clashed:
// for "s" it prints --sarif and --strict.
static int failAmbiguous(std::string_view name) {
  std::fputs("tablemason-build: option --", stderr);
  writeEscaped(stderr, name);
  std::fputs(" is ambiguous; it may be", stderr);
  for (const long_option &option : long_options)
    if (startsWith(option.name, name))
      std::fprintf(stderr, " --%.*s", static_cast<int>(option.name.size()), option.name.data());
  std::fprintf(stderr, "\n%s", usage);
  return 2;
}

// A whole number from 0, or -1.
static long parseCount(std::string_view text) {
  long count = 0;
  // Nine digits give at most 999999999, which fits a long of 32 bits, so the sum below can't
  // overflow.
  if (text.empty() || text.size() > 9) return -1;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    count = count * 10 + (c - '0');
  }
  return count;
}

static int runBuild(int argc, char **argv) {
  message_settings settings = defaultMessageSettings();
  settings.version = TABLEMASON_VERSION;
  bool options_end = false;
  const char *table = nullptr, *list = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A list is an argument that doesn't begin with "-", or whatever follows "--". An empty
    // argument also lands here, which keeps arg[0] from being read on it, and is refused after the
    // loop.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!options_end && arg == "-") return failUsage("unknown option ", argv[i]);
      if (list != nullptr) return failUsage("more than one list: ", argv[i]);
      list = argv[i];
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // The option and its value, from whichever of the forms it is given in.
    option_id id;
    // Stays null for options that take no value. For the others, each path below either sets it or
    // returns, so the switch may use it unchecked. It points into argv, which keeps it terminated
    // and alive.
    const char *value = nullptr;
    if (startsWith(arg, "--")) {
      std::string_view name = bytesOf(arg, 2);
      size_t equals = name.find('=');
      bool ambiguous = false;
      const long_option *option = findLongOption(bytesOf(name, 0, equals), ambiguous);
      if (ambiguous) return failAmbiguous(bytesOf(name, 0, equals));
      if (option == nullptr) return failUsage("unknown option ", argv[i]);
      id = option->id;
      if (equals != std::string_view::npos) {
        if (!option->takes_value) return failOption(option->name, "takes no value");
        // For --output=a.tbl, `equals` is 6 within the name, so the value starts at 2 + 6 + 1 = 9,
        // the "a".
        value = argv[i] + 2 + equals + 1;
      } else if (option->takes_value) {
        if (i + 1 == argc) return failOption(option->name, "needs a value");
        // Stepping `i` keeps the loop from reading the value again as an argument. It is taken
        // whatever it looks like, even with a leading "-".
        value = argv[++i];
      }
    } else if (startsWith(arg, "-o")) {
      id = option_id::output;
      if (arg.size() > 2) {
        value = argv[i] + 2;
      } else {
        if (i + 1 == argc) return failUsage("-o needs a file");
        value = argv[++i];
      }
    } else if (arg == "-w") {
      settings.silenced = true;
      continue;
    } else if (startsWith(arg, "-W")) {
      if (!applyWarningOption(settings, bytesOf(arg, 2))) return failWarningName(arg);
      continue;
    } else if (arg == "-fno-caret-diagnostics" || arg == "-fcaret-diagnostics") {
      settings.carets = arg == "-fcaret-diagnostics";
      continue;
    } else if (startsWith(arg, "-fmax-errors=")) {
      settings.max_errors = parseCount(bytesOf(arg, 13));
      // Only -1 is negative, so 0 passes and means no limit. The offset 13 is the length of
      // "-fmax-errors=".
      if (settings.max_errors < 0) return failUsage("-fmax-errors needs a number: ", argv[i] + 13);
      continue;
    } else {
      return failUsage("unknown option ", argv[i]);
    }
    // Only -o and the long options get here; the other options have already gone on to the next
    // argument.
    switch (id) {
      case option_id::help:
        showHelp();
        // Output is buffered, so a failed write may show only at the flush, and it then gives
        // status 1. Arguments after this option are not looked at.
        return std::fflush(stdout) == 0 ? 0 : 1;
      case option_id::version:
        std::fputs("tablemason-build " TABLEMASON_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case option_id::strict:
        applyWarningOption(settings, "error");
        break;
      case option_id::output:
        // Unlike the other options, a second table is refused rather than replacing the first.
        if (table != nullptr) return failUsage("more than one -o");
        table = value;
        break;
      case option_id::sarif:
        if (*value == '\0') return failOption("sarif", "needs a value");
        settings.sarif_path = value;
        break;
      case option_id::color:
        if (std::strcmp(value, "auto") == 0)
          settings.colour = colour_choice::automatic;
        else if (std::strcmp(value, "always") == 0)
          settings.colour = colour_choice::always;
        else if (std::strcmp(value, "never") == 0)
          settings.colour = colour_choice::never;
        else
          return failUsage("--color takes auto, always or never, not ", value);
        break;
    }
  }
  // Checked after the loop, since the table and the list may come in either order. An empty value,
  // as from --output=, counts as missing.
  if (table == nullptr || *table == '\0') return failUsage("no table file (-o TABLE)");
  if (list == nullptr || *list == '\0') return failUsage("no instruction list");
  return buildTableFile(list, table, settings, stderr);
}

#ifdef _WIN32

// The command line as UTF-8, whatever the code page, so that any path works.
// Its memory lasts as long as the process.
static char **commandLine(int &argc) {
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wide == nullptr) return nullptr;
  // One entry more than argc, zeroed by calloc, so that the array ends in a null pointer as a
  // standard argv does.
  auto **args = static_cast<char **>(std::calloc(static_cast<size_t>(argc) + 1, sizeof(char *)));
  for (int i = 0; args != nullptr && i < argc; ++i) {
    // The length -1 makes the size include the terminating zero, so this call measures the buffer
    // and the second one fills it with a terminated string.
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    args[i] = static_cast<char *>(std::malloc(static_cast<size_t>(size)));
    if (args[i] == nullptr) return nullptr;
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, args[i], size, nullptr, nullptr);
  }
  // The wide strings are one block, freed only once every argument has been converted.
  LocalFree(wide);
  return args;
}

int main() {
  // Messages pass as bytes, as on every other host.
  _setmode(_fileno(stdout), _O_BINARY);
  // In text mode the runtime would write each "\n" as "\r\n". Both streams are switched before
  // anything is printed.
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
