// SPDX-License-Identifier: MIT
// The messages of a run. tablemason shows each one as it stands; for
// tablemason-build each is one line located as FILE:LINE:, warnings are shown
// too, and every message is counted.
#pragma once

#include <cstdio>
#include <string_view>

// Lets the compiler check the arguments of a report against its format.
#if defined(__GNUC__)
#define TABLEMASON_PRINTF __attribute__((format(printf, 1, 2)))
#else
#define TABLEMASON_PRINTF
#endif

extern std::string_view message_file;  // empty: messages as tablemason shows them
extern long message_line;              // the line they are about; 0: the whole file
extern long message_count;             // messages shown since startMessages

// Messages go to `err`, located in `file` unless it is empty.
void startMessages(std::FILE *err, std::string_view file);

// Formats like printf; each format ends with "\n", as tablemason writes it.
void reportProblem(const char *format, ...) TABLEMASON_PRINTF;

// A typo that tablemason accepts in silence: shown only where messages are
// located.
void reportWarning(const char *format, ...) TABLEMASON_PRINTF;
