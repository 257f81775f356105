/* SPDX-License-Identifier: MIT */
/* The generated table, compiled against the names it uses. */
#include "s390dis.h"

#include "opcode_table.inc"
