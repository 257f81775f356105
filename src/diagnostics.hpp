// SPDX-License-Identifier: MIT
// The messages of a run, in one of two modes chosen when the run starts.
// Plain: each message as tablemason shows it, warnings left out. Located: each
// message on one line as FILE:LINE: SEVERITY: TEXT, control bytes written as C
// escapes, warnings shown too; with strict, every message fails the run and
// is an error.
#pragma once

#include <cstdio>
#include <string_view>

// Lets the compiler check the arguments of a report against its format.
#if defined(__GNUC__)
#define TABLEMASON_PRINTF __attribute__((format(printf, 1, 2)))
#else
#define TABLEMASON_PRINTF
#endif

// Each starts the messages of a run on `err`, and sets their mode for it.
void startPlainMessages(std::FILE *err);
void startLocatedMessages(std::FILE *err, std::string_view file, bool strict);

// Whether messages are located, as in tablemason-build's runs.
bool messagesLocated();

// Messages are now about line `line` (from 1) of the file they are located in.
void locateMessagesAt(long line);
// Messages are now about `file` as a whole, with no line.
void locateMessagesIn(std::string_view file);

// Messages shown since the run started.
long messageCount();

// Formats like printf; each format ends with "\n", as tablemason writes it.
// A problem that fails the run: an error.
void reportError(const char *format, ...) TABLEMASON_PRINTF;
// A line or a pattern that is skipped while the run goes on: a warning,
// unless strict.
void reportSkipped(const char *format, ...) TABLEMASON_PRINTF;
// Something that tablemason accepts in silence: shown only where messages are
// located, as a warning unless strict.
void reportWarning(const char *format, ...) TABLEMASON_PRINTF;

// A warning as reportWarning gives it, its text given whole: for many
// warnings at once, without formatting.
void reportWarningText(std::string_view text);

// Between these, located messages are written in blocks rather than a line
// at a time.
void holdMessages();
void releaseMessages();

// Writes `text` with every control byte but the tab as a C escape (\n, \x1b),
// so that no byte of it can move the cursor or start a line of its own.
void writeEscaped(std::FILE *out, std::string_view text);
