// SPDX-License-Identifier: MIT
// The table file of a build: tablemason's table for a list, written whole or
// not at all, and left as it is when it would not change.
#pragma once

#include <cstdio>

#include "diagnostics.hpp"

// Reads the list at `list_path` and writes its table to `table_path`, with the
// messages on `err` located in the list. With `strict`, any message fails the
// run. Returns the exit status: 0 when the file holds the table, else 1, and
// then the file is as it was.
int buildTableFile(const char *list_path, const char *table_path, const message_settings &settings,
                   std::FILE *err);
