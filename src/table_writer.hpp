// SPDX-License-Identifier: MIT
// The table writer: the generated C source of s390_opcodes.
#pragma once

#include <cstdio>
#include <string_view>

extern const std::string_view file_header;
extern const std::string_view file_trailer;

// Writes the whole table to `out`, turning every "?" of an opcode into "0" in
// the table itself. Returns 0, or the errno of the first write that failed.
int dumpTable(std::FILE *out);
