// SPDX-License-Identifier: MIT
// The table writer: the generated C source of s390_opcodes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

extern const std::string_view file_header;
extern const std::string_view file_trailer;

// Takes the table's bytes, in order, a block at a time, with the `context`
// that dumpTableTo was given. Returns 0 for more, or anything else, such as
// the errno of a write that failed, to stop.
using table_sink = int (*)(void *context, const char *bytes, size_t count);

// Hands the table to `sink`, turning every "?" of an opcode into "0" in the
// table itself, until the end or until `sink` stops it. Returns 0, or what
// `sink` returned to stop.
int dumpTableTo(table_sink sink, void *context);

// A sink that writes into the std::FILE `context`, returning the errno of a
// write that failed.
int writeToStream(void *context, const char *bytes, size_t count);

// Writes the whole table to `out`, turning every "?" of an opcode into "0" in
// the table itself. Returns 0, or the errno of the first write that failed.
int dumpTable(std::FILE *out);
