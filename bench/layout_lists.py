#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the lists of 40 000 rows that cost tablemason-build's check of
format layouts the most, each named for its shape:
  40000-one-format     one format under 40 000 six-byte opcodes of one layout:
                       a lookup of the same format on every row, no warning;
  40000-formats        a format of its own on every row: the table of formats
                       grows to 40 000;
  40000-layouts        one format, and every line after the first with a "?"
                       where the first has a digit: 39 999 warnings with
                       their notes;
  40000-patterns       2 000 branch patterns of one format after a row whose
                       layout they break: twenty rows a line, one warning a
                       line.
Rows are in descending order, so that placing them costs tablemason little.

usage: layout_lists.py DIR
"""

import sys


def line(opcode, mnemonic, fmt):
    return f'{opcode} {mnemonic} {fmt} "Load" z900 zarch\n'


def letters(number):
    """Three letters that spell the number, so that every mnemonic differs."""
    return "".join("abcdefghijklmnopqrstuvwxyz"[number // 26 ** k % 26] for k in range(3))


def main():
    directory = sys.argv[1]
    count = 40000
    opcodes = [f"e3{i:010x}" for i in range(count - 1, -1, -1)]
    lists = {
        "one-format": [line(op, f"m{i}", "RXY") for i, op in enumerate(opcodes)],
        "formats": [line(op, f"m{i}", f"F{i}") for i, op in enumerate(opcodes)],
        "layouts": [line(opcodes[0], "m", "RXY")] +
                   [line(op[:2] + "?" + op[3:], f"m{i}", "RXY") for i, op in enumerate(opcodes[1:])],
        "patterns": [line("c4?f00000000", "brcl", "RIL")] +
                    [line(f"c4?f{i:08x}", "jg*8" + letters(i), "RIL")
                     for i in range(count // 20 - 1, -1, -1)],
    }
    for name, lines in lists.items():
        with open(f"{directory}/40000-{name}.txt", "w") as out:
            out.writelines(lines)


if __name__ == "__main__":
    main()
