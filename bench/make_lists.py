#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the benchmark's instruction lists into a directory.

For each size, three lists of the same rows: ascending by opcode (so every
row belongs at the front of the table), descending (every row belongs at the
end) and shuffled. Every fiftieth row is a conditional-branch pattern, which
stands for twenty rows of the table. Each opcode fits in its instruction and
each format stands for one layout (formatOf), so that tablemason-build has
nothing to say of the layouts. The seed is fixed, so every run of the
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

  40000-wrapping     the opcode fffffffffffffff under every cpu level and
                     modes: adding them to its value wraps past 2^64, so the
                     key says nothing of which row can take another's;
  40000-short-twice  as many short opcodes as fit, of 3 to 7 nibbles, each
                     written twice under another mnemonic;
  40000-groups       opcode values of 40 rows each, in table order, each row
                     a shape of "0" and "?" before the value's digits:
                     too many shapes in a value to compare them one by one,
                     too few rows to make a table of every mask pay;
  40000-formats      every row under a format of its own, of 15 characters
                     that differ only at places 7, 8 and 15: hashed by
                     their words as they stand, they would all meet in one
                     slot of the table of formats.
But for the last, they put all rows under one format whatever their layouts,
so most of them are warned of for their layouts too: they are meant to be
heavy with warnings.
A number of rows after DIR writes the lists of that size instead.

With --scale, it writes lists of each size given (default 1 000, 10 000,
100 000 and 1 000 000 rows) in four orders: "table" (the order of the table:
descending keys), "reverse", "nearly" (opcodes ascending, the rows of one
opcode, under other cpu levels and modes, in any order, as lists kept by hand
are) and, up to 100 000 rows, "shuffled"; an opcode's rows are for distinct
cpu levels, so none is warned of as never decoded, but for the few short
opcodes that a longer one with trailing zeros repeats.

With --hand-kept, it writes hand-kept.txt: some 1 000 rows in sections
by operand format, each section in ascending opcode order and the sections
one after another, as a list of a real instruction set is kept; the opcode
ranges of the sections overlap, so each section's rows fall between those of
the sections before it.

usage: make_lists.py DIR [ROWS ...]   (default sizes: 2000 20000)
       make_lists.py --worst DIR [ROWS]
       make_lists.py --scale DIR [ROWS ...]
       make_lists.py --hand-kept DIR
"""

import random
import string
import sys

SEED = 20240514
CPUS = ["g5", "g6", "z900", "z990", "z9-109", "z9-ec"]
MODES = [("esa", 1), ("zarch", 2), ("esa,zarch", 3)]
WORDS = ["Load", "Store", "Add", "Subtract", "Compare", "Branch", "Shift", "Test",
         "Insert", "Move", "And", "Or", "Exclusive", "Halfword", "Logical", "Register",
         "Immediate", "Long", "Relative", "Character", "Multiply", "Divide"]
LETTERS = "abcdefghijklmnopqrstuvwxyz"
HEX = "0123456789abcdef"


def sortKey(opcode, cpu_level, modes):
    """The table's key: nibbles left-aligned in 64 bits, "?" as 0."""
    nibbles = opcode.replace("?", "0")
    return (int(nibbles, 16) << (4 * (16 - len(nibbles)))) + cpu_level * 256 + modes


def makeOpcode(rng):
    """An opcode of 2 to 12 nibbles that fits in its instruction: the first
    nibble's two high bits give 2, 4 or 6 bytes (00, 01 and 10, 11)."""
    first = rng.choice(HEX[1:])
    return first + "".join(rng.choice(HEX)
                           for _ in range(rng.randint(1, 2 * instructionBytes(first) - 1)))


def instructionBytes(first):
    return (2, 4, 4, 6)[int(first, 16) >> 2]


def formatOf(opcode):
    """One format for each layout, as a real list has: the instruction's
    length and the number of opcode nibbles, all of them known (a branch
    pattern writes its mask over its "?"), so no row breaks its format's
    mask."""
    return {2: "RR", 4: "RX", 6: "RXY"}[instructionBytes(opcode[0])] + f"_{len(opcode)}"


def makeRows(rng, count):
    """Rows with distinct opcodes of 2 to 12 nibbles, each a (key, fields) pair."""
    seen = set()
    rows = []
    while len(rows) < count:
        opcode = makeOpcode(rng)
        if opcode in seen:
            continue
        seen.add(opcode)
        cpu_level = rng.randrange(len(CPUS))
        mode_list, modes = rng.choice(MODES)
        mnemonic = "".join(rng.choice(LETTERS) for _ in range(rng.randint(1, 7)))
        description = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
        rows.append((sortKey(opcode, cpu_level, modes),
                     [opcode, mnemonic, formatOf(opcode), description, cpu_level, mode_list]))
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


def writeWorstLists(directory, rng, count=40000):
    def line(opcode, mnemonic, cpu="g5", modes="esa,zarch"):
        return f'{opcode} {mnemonic} RX "Branch on condition" {cpu} {modes}\n'

    def shape(length):
        return "".join(rng.choice("0?") for _ in range(length))

    def shortTwice():
        lines = []
        for length in range(3, 8):
            for value in range(16 ** length):
                if len(lines) >= count:
                    return lines
                opcode = f"{value:0{length}x}"
                lines += [line(opcode, f"a{len(lines)}"), line(opcode, f"b{len(lines)}")]
        return lines

    def formatNames(count):
        chars = string.ascii_letters + string.digits + "_"
        return ["".join(chars[i // len(chars) ** p % len(chars)] for p in range(3)) for i in range(count)]

    def groups():
        lines = []
        for value in range((count + 39) // 40, 0, -1):
            shapes = set()
            while len(shapes) < 40:
                shapes.add("?" + "".join(rng.choice("0??") for _ in range(10)))
            # The most digits first, so that no row takes a later one.
            for shape in sorted(shapes, key=lambda s: (s.count("?"), s)):
                lines.append(line(f"{shape}{value:04x}", f"g{len(lines)}"))
        return lines[:count]

    lists = {
        "one-opcode": [line("47", f"m{i}") for i in range(count)],
        "general": [line("47", "bc")] + [line("47" + shape(rng.randint(1, 13)), f"n{i}")
                                         for i in range(count - 1)],
        "duplicates": [line("47", "bc")] * count,
        "shapes": [line(shape(rng.randint(1, 15)), f"s{i}") for i in range(count)],
        "wrapping": [line("f" * 15, f"w{i}", rng.choice(CPUS), rng.choice(MODES)[0])
                     for i in range(count)],
        "short-twice": shortTwice(),
        "groups": groups(),
        "formats": [f'a7{16 * i:06x} f{i} RXfmt_{name[:2]}opnds_{name[2]} "Branch" g5 esa,zarch\n'
                    for i, name in enumerate(formatNames(count))],
    }
    for name, lines in lists.items():
        with open(f"{directory}/{count}-{name}.txt", "w") as out:
            out.writelines(lines)


def writeScaleLists(directory, rng, sizes):
    for size in sizes:
        rows = []  # (opcode value, key, line)
        seen = set()
        while len(rows) < size:
            opcode = makeOpcode(rng)
            if opcode in seen:
                continue
            seen.add(opcode)
            mnemonic = "".join(rng.choice(LETTERS) for _ in range(rng.randint(1, 7)))
            value = sortKey(opcode, 0, 0)
            # One to four rows of the opcode, for other machines: each of its
            # own cpu level, so that none takes all of another's instructions
            # and no row is warned of as never decoded.
            for cpu_level in rng.sample(range(len(CPUS)), rng.randint(1, 4)):
                mode_list, modes = rng.choice(MODES)
                rows.append((value, sortKey(opcode, cpu_level, modes),
                             f'{opcode} {mnemonic} {formatOf(opcode)} "Load" {CPUS[cpu_level]} {mode_list}\n'))
        del rows[size:]
        table = sorted(rows, key=lambda row: -row[1])
        orders = {"table": table, "reverse": table[::-1]}
        nearly = [row for row in rows]
        rng.shuffle(nearly)
        orders["nearly"] = sorted(nearly, key=lambda row: row[0])  # stable: each opcode's rows shuffled
        if size <= 100000:
            shuffled = rows[:]
            rng.shuffle(shuffled)
            orders["shuffled"] = shuffled
        for order, ordered in orders.items():
            with open(f"{directory}/{size}-{order}.txt", "w") as out:
                out.writelines(row[2] for row in ordered)


def writeHandKeptList(directory, rng):
    sections = [("RR_RR", 2, 0x00, 0x40), ("RX_RRRD", 2, 0x40, 0x80), ("RS_RRRD", 2, 0x80, 0xa0),
                ("SI_URD", 2, 0x90, 0xa0), ("RRE_RR", 4, 0xb200, 0xb400),
                ("RRF_R0RR", 4, 0xb300, 0xba00), ("RI_RI", 4, 0xa700, 0xa800),
                ("RIL_RP", 4, 0xc000, 0xc800), ("SS_L0RDRD", 2, 0xd0, 0xf0),
                ("RRE_RR", 4, 0xb900, 0xba00), ("RXY_RRRD", 12, 0xe30000000000, 0xe40000000000),
                ("RSY_RRRD", 12, 0xeb0000000000, 0xec0000000000)]
    lines = []
    seen = set()
    for fmt, nibbles, low, high in sections:
        lines.append(f"#\n# {fmt}\n")
        opcodes = set()
        for _ in range(400):
            if len(opcodes) == 120:
                break
            value = rng.randrange(low, high)
            text = f"{value:0{nibbles}x}"
            if nibbles == 12:
                text = text[:2] + "????????" + text[10:]
            if text not in seen:
                opcodes.add(text)
                seen.add(text)
        for opcode in sorted(opcodes):
            mnemonic = "".join(rng.choice(LETTERS) for _ in range(rng.randint(2, 5)))
            cpu = rng.choice(CPUS)
            modes = rng.choice(MODES)[0]
            lines.append(f'{opcode} {mnemonic} {fmt} "{rng.choice(WORDS)}" {cpu} {modes}\n')
    with open(f"{directory}/hand-kept.txt", "w") as out:
        out.writelines(lines)


def main():
    if sys.argv[1] == "--worst":
        writeWorstLists(sys.argv[2], random.Random(SEED), *map(int, sys.argv[3:4]))
        return
    if sys.argv[1] == "--scale":
        sizes = [int(size) for size in sys.argv[3:]] or [1000, 10000, 100000, 1000000]
        writeScaleLists(sys.argv[2], random.Random(SEED), sizes)
        return
    if sys.argv[1] == "--hand-kept":
        writeHandKeptList(sys.argv[2], random.Random(SEED))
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
