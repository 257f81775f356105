// SPDX-License-Identifier: MIT
// The driver: reads an instruction list and writes the opcode table.
#pragma once

#include <cstdio>
#include <string_view>

// The six fields of an instruction line, as views into the line.
struct scanned_line {
  std::string_view opcode;
  std::string_view mnemonic;
  std::string_view format;
  std::string_view description;  // read and then not used
  std::string_view cpu_name;
  std::string_view mode_list;
};

// False unless all six fields were found in the NUL-terminated `line`.
bool scanLine(const char *line, scanned_line &fields);

// Makes the empty table that a run fills, or says that memory ran out and
// returns false.
bool startTable();

// Reads the list from `in` into the table, reporting each problem; returns 1
// when a fatal one ended the read, else 0. Where messages are located, as in
// builds, the list is checked too: blank lines pass in silence, and typos
// that tablemason accepts in silence are warned of.
int readInstructionList(std::FILE *in);

// Says that the table could not be written, for the reason `error` (an
// errno); returns the exit status of such a run, 1.
int failTableWrite(int error);

// One whole run: the list from `in`, the table to `out` (only once all of the
// input was accepted), diagnostics to `err`. Returns the exit status.
int runGenerator(std::FILE *in, std::FILE *out, std::FILE *err);
