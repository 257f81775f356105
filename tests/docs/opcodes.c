/* SPDX-License-Identifier: MIT */
/* The table, after the names that it uses. */
#include "dis.h"

#include "opcodes.inc"
