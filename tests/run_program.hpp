// SPDX-License-Identifier: MIT
// Runs a program as its own process and collects what it shows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct program_run {
  std::string out;
  std::string err;
  int status;  // the exit status; on POSIX, 128 plus the signal that ended it
};

// Feeds `input` to the program's standard input.
program_run runProgram(const std::string &path, const std::string &input);
// Gives the program the file at `input_path` as its standard input.
program_run runProgramOn(const std::string &path, const std::string &input_path);

// Runs the program with the arguments `args` (UTF-8) and an empty standard
// input.
program_run runCommand(const std::string &path, const std::vector<std::string> &args);

#ifdef _WIN32
// As runCommand, with standard output the existing file at `out_path`,
// written from its start, or with `append` at its end; `out` is empty.
program_run runCommandInto(const std::string &path, const std::vector<std::string> &args,
                           const std::string &out_path, bool append);
#endif

// The whole file; throws when it cannot be read.
std::string readFile(const std::filesystem::path &path);

// A directory of the running test's own in the tests' temporary directory,
// named `prefix` and the test's name: empty when it is made, and removed
// with all that is in it when it goes. A build there reads `list` and writes
// `table`, named `table_name`.
struct case_directory {
  std::filesystem::path dir;
  std::filesystem::path list;
  std::filesystem::path table;

  case_directory(const std::string &prefix, const std::string &table_name);
  case_directory(const case_directory &) = delete;
  case_directory &operator=(const case_directory &) = delete;
  ~case_directory();

  // Writes `input` as the list, then runs the build program at `program`
  // with `options` followed by -o TABLE LIST, both as full paths.
  program_run runBuild(const std::string &program, const std::string &input,
                       std::vector<std::string> options) const;
};

#ifndef _WIN32
// Starts the program with the arguments `args`, an empty standard input and
// no output, and returns its process id; waitForProgram then gives its exit
// status, as program_run::status.
int startProgram(const std::string &path, const std::vector<std::string> &args);
int waitForProgram(int pid);
#endif
