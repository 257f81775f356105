#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the benchmark's instruction lists into a directory.

For each size, three lists of the same rows: ascending by opcode (so every
row belongs at the front of the table), descending (every row belongs at the
end) and shuffled. Every fiftieth row is a conditional-branch pattern, which
stands for twenty rows of the table. The seed is fixed, so every run of the
benchmark sees the same lists. The fault tests take their lists from here too
(instructionList in tests/faults/lib.sh).

With --worst, it writes instead the lists of 40 000 rows that cost
tablemason-build's check of rows that are never decoded the most, each named
for its shape:
  40000-one-opcode   one opcode under 40 000 mnemonics: no row is shadowed,
                     but each is compared with all the others by mnemonic;
  40000-general      a short opcode, then 39 999 longer ones that it shadows,
                     of as many shapes of "0" and "?" as there are;
  40000-duplicates   one line 40 000 times;
  40000-shapes       40 000 opcodes of "0" and "?" alone: one opcode value
                     under every shape, each within many others.

usage: make_lists.py DIR [ROWS ...]   (default sizes: 2000 20000)
       make_lists.py --worst DIR
"""

import random
import sys

SEED = 20240514
CPUS = ["g5", "g6", "z900", "z990", "z9-109", "z9-ec"]
MODES = [("esa", 1), ("zarch", 2), ("esa,zarch", 3)]
FORMATS = ["RR", "RRE", "RX", "RXY", "RS", "RSY", "RI", "RIL", "SI", "SS", "S_RD", "RRF_R0RR"]
WORDS = ["Load", "Store", "Add", "Subtract", "Compare", "Branch", "Shift", "Test",
         "Insert", "Move", "And", "Or", "Exclusive", "Halfword", "Logical", "Register",
         "Immediate", "Long", "Relative", "Character", "Multiply", "Divide"]
LETTERS = "abcdefghijklmnopqrstuvwxyz"
HEX = "0123456789abcdef"


def sortKey(opcode, cpu_level, modes):
    """The table's key: nibbles left-aligned in 64 bits, "?" as 0."""
    nibbles = opcode.replace("?", "0")
    return (int(nibbles, 16) << (4 * (16 - len(nibbles)))) + cpu_level * 256 + modes


def makeRows(rng, count):
    """Rows with distinct opcodes of 2 to 12 nibbles, each a (key, fields) pair."""
    seen = set()
    rows = []
    while len(rows) < count:
        opcode = rng.choice(HEX[1:]) + "".join(rng.choice(HEX) for _ in range(rng.randint(1, 11)))
        if opcode in seen:
            continue
        seen.add(opcode)
        cpu_level = rng.randrange(len(CPUS))
        mode_list, modes = rng.choice(MODES)
        mnemonic = "".join(rng.choice(LETTERS) for _ in range(rng.randint(1, 7)))
        description = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
        rows.append((sortKey(opcode, cpu_level, modes),
                     [opcode, mnemonic, rng.choice(FORMATS), description, cpu_level, mode_list]))
    return rows


def formatLines(rng, rows):
    """Turns every fiftieth row, counted in list order, into a branch pattern:
    the opcode's third nibble (bit position 8, as in "a7?4 j*8") becomes the
    mask's place "?", or its second in an opcode of two nibbles."""
    lines = []
    for i, (_, (opcode, mnemonic, fmt, description, cpu_level, mode_list)) in enumerate(rows):
        if i % 50 == 49:
            at = min(2, len(opcode) - 1)
            opcode = opcode[:at] + "?" + opcode[at + 1:]
            mnemonic = mnemonic[:4] + "*" + str(4 * at) + "".join(
                rng.choice(LETTERS) for _ in range(rng.randint(0, 2)))
        lines.append(f'{opcode} {mnemonic} {fmt} "{description}" {CPUS[cpu_level]} {mode_list}\n')
    return lines


def writeWorstLists(directory, rng):
    def line(opcode, mnemonic):
        return f'{opcode} {mnemonic} RX "Branch on condition" g5 esa,zarch\n'

    def shape(length):
        return "".join(rng.choice("0?") for _ in range(length))

    lists = {
        "one-opcode": [line("47", f"m{i}") for i in range(40000)],
        "general": [line("47", "bc")] + [line("47" + shape(rng.randint(1, 13)), f"n{i}")
                                         for i in range(39999)],
        "duplicates": [line("47", "bc")] * 40000,
        "shapes": [line(shape(rng.randint(1, 15)), f"s{i}") for i in range(40000)],
    }
    for name, lines in lists.items():
        with open(f"{directory}/40000-{name}.txt", "w") as out:
            out.writelines(lines)


def main():
    if sys.argv[1] == "--worst":
        writeWorstLists(sys.argv[2], random.Random(SEED))
        return
    directory = sys.argv[1]
    sizes = [int(size) for size in sys.argv[2:]] or [2000, 20000]
    rng = random.Random(SEED)
    for size in sizes:
        rows = makeRows(rng, size)
        ascending = sorted(rows, key=lambda row: row[0])
        shuffled = rows[:]
        rng.shuffle(shuffled)
        for order, ordered in (("ascending", ascending), ("descending", ascending[::-1]),
                               ("shuffled", shuffled)):
            with open(f"{directory}/{size}-{order}.txt", "w") as out:
                out.writelines(formatLines(rng, ordered))


if __name__ == "__main__":
    main()
