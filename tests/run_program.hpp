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

#ifndef _WIN32
// Starts the program with the arguments `args`, an empty standard input and
// no output, and returns its process id; waitForProgram then gives its exit
// status, as program_run::status.
int startProgram(const std::string &path, const std::vector<std::string> &args);
int waitForProgram(int pid);
#endif
