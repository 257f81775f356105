// SPDX-License-Identifier: MIT
// The driver: reads an instruction list and writes the opcode table.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

// Indexed by CPU level.
inline constexpr std::array<std::string_view, 6> cpu_names = {"g5",   "g6",     "z900",
                                                              "z990", "z9-109", "z9-ec"};
// Indexed by mode bit: esa is 1, zarch 2.
inline constexpr std::array<std::string_view, 2> mode_names = {"esa", "zarch"};

// What the C locale calls whitespace.
inline constexpr std::array<bool, 256> blank_bytes = [] {
  std::array<bool, 256> blanks{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) blanks[c] = true;
  return blanks;
}();

// A token ends at a blank or at the end of the string.
inline constexpr std::array<bool, 256> token_ends = [] {
  std::array<bool, 256> ends = blank_bytes;
  ends[0] = true;
  return ends;
}();

// The six fields of an instruction line, as views into the line.
struct scanned_line {
  std::string_view opcode;
  std::string_view mnemonic;
  std::string_view format;
  std::string_view description;  // read and then not used
  std::string_view cpu_name;
  std::string_view mode_list;
};

// Where a line that is no instruction line failed: the first field that is
// missing, or the description's fault.
enum class scan_fault : uint8_t {
  none,
  no_opcode,
  no_mnemonic,
  no_format,
  no_open_quote,
  empty_description,
  no_close_quote,
  no_cpu,
  no_modes
};

// Scans the NUL-terminated `line`. Each field before the fault is set; a
// missing one is an empty view where it was looked for, an unclosed
// description runs to the end of the line, and the fields after are empty.
scan_fault scanFields(const char *line, scanned_line &fields);

// What a build's scan of a line gathers on the way for the checks of its
// typos and of its rows, so that a clean line need not be read again, as
// flags in one byte that a clean line has all clear: whether the mnemonic
// holds a byte that a C string cannot hold as it is or a "?", or was cut
// after 15 characters; whether the format holds a byte that a C name cannot
// hold (list_checks.hpp), or was cut; and whether the opcode may hold a "?",
// as it does if it holds one or was cut; and whether the mnemonic holds a
// "*", which makes the line a pattern. Set only when the line scanned.
enum : uint8_t { odd_mnemonic = 1, odd_format = 2, opcode_question_mark = 4, pattern_star = 8 };
struct scan_notes {
  uint8_t flags;
};

// scanFields, gathering `notes` as well.
scan_fault scanCheckedFields(const char *line, scanned_line &fields, scan_notes &notes);

// The first byte after the modes of a line that scanned that is no blank:
// its terminator when there is none.
const char *tailOfLine(const scanned_line &fields);

// False unless all six fields were found in the NUL-terminated `line`.
inline bool scanLine(const char *line, scanned_line &fields) {
  return scanFields(line, fields) == scan_fault::none;
}

// `plain` names the stream of tablemason's own messages; a build's run passes
// null, and its messages are located in its files (diagnostics.hpp).

// Makes the empty table that a run fills, or says that memory ran out and
// returns false.
bool startTable(std::FILE *plain);

// Reads the list from `in` into the table, reporting each problem; returns 1
// when a fatal one ended the read, else 0. A build's list (no `plain`) has
// its messages located in the list, keeps going after an unknown name (which is counted
// as an error), passes blank lines in silence, and is warned of for typos
// that tablemason accepts in silence; otherwise the messages are
// tablemason's, on `plain`.
int readInstructionList(std::FILE *in, std::FILE *plain);

// Says that the table could not be written to the file `table`, for the
// reason `error` (an errno); returns the exit status of such a run, 1.
int failTableWrite(std::FILE *plain, std::string_view table, int error);

// One whole run: the list from `in`, the table to `out` (only once all of the
// input was accepted), diagnostics to `err`. Returns the exit status.
int runGenerator(std::FILE *in, std::FILE *out, std::FILE *err);
