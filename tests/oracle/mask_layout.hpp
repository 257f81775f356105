// SPDX-License-Identifier: MIT
// Which lines of a list have rows that the disassembler's one mask per format
// cannot match, as the tests and the fuzzer check tablemason-build's
// warnings. Written apart from src/mask_layout.cpp, and plainly: each row is
// compared with the first row of its format, found by a search of every row
// before it.
//
// A row's instruction is 2, 4 or 6 bytes long as the two high bits of its
// first byte are 00, 01 or 10, or 11; the length is unknown when the opcode
// has fewer than two nibbles or either of the first two is "?", and such a
// row takes no part. Its opcode places are the positions, from 1, of the
// nibbles that the sort key reads and that are not "?". The first row of a
// format with a known length sets the format's layout (length and places); a
// line with a row of that format and another layout is warned of once, at its
// first such row. A line with a row whose nibbles, "?" included, are more than
// twice its length is warned of once too.
#pragma once

#include <string>
#include <vector>

#include "never_decoded.hpp"
#include "sort_key.hpp"

namespace oracle {

// A line of a list, with its fields as written, the column of its opcode
// (from 1) and the rows it makes: none when it was skipped, twenty for a
// branch pattern.
struct layout_line {
  std::string opcode, mnemonic, format;
  long line, column;
  std::vector<listed_row> rows;
};

inline int instructionLength(const std::string &opcode) {
  if (nibbleCount(opcode) < 2 || opcode[0] == '?' || opcode[1] == '?') return 0;
  switch (nibble(opcode[0]) >> 2) {
    case 0: return 2;
    case 3: return 6;
    default: return 4;
  }
}

inline std::vector<int> opcodePlaces(const std::string &opcode) {
  std::vector<int> places;
  for (int i = 0; i < nibbleCount(opcode); ++i)
    if (opcode[static_cast<size_t>(i)] != '?') places.push_back(i + 1);
  return places;
}

// "1-4" for a run of three or more places, "1, 2 and 4" between items.
inline std::string placesText(const std::vector<int> &places) {
  std::vector<std::string> items;
  for (size_t i = 0; i < places.size();) {
    size_t j = i;
    while (j + 1 < places.size() && places[j + 1] == places[j] + 1) ++j;
    if (j - i >= 2) {
      items.push_back(std::to_string(places[i]) + "-" + std::to_string(places[j]));
    } else {
      for (size_t k = i; k <= j; ++k) items.push_back(std::to_string(places[k]));
    }
    i = j + 1;
  }
  std::string text;
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

struct layout_warning {
  long line, column;
  std::string text;
  // Where the row that set the format's layout stands; 0 for opcode-length.
  long first_line, first_column;
  std::string note;
};

// The warnings of each line in list order: at most one opcode-length, then
// at most one mask-layout warning.
inline std::vector<layout_warning> layoutWarnings(const std::vector<layout_line> &lines) {
  struct setter {
    const listed_row *row;
    const layout_line *line;
  };
  std::vector<setter> seen;  // every row with a known length so far, in list order
  std::vector<layout_warning> warnings;
  for (const layout_line &line : lines) {
    bool too_long = false, conflict = false;
    for (const listed_row &row : line.rows) {
      int length = instructionLength(row.opcode);
      if (length == 0) continue;
      if (!too_long && nibbleCount(row.opcode) > 2 * length) {
        too_long = true;
        warnings.push_back({line.line, line.column,
                            "opcode " + row.opcode + " has " +
                                std::to_string(nibbleCount(row.opcode)) +
                                " nibbles, but an instruction whose first byte is " +
                                row.opcode.substr(0, 2) + " is " + std::to_string(length) +
                                " bytes long",
                            0, 0, ""});
      }
      setter first_seen{nullptr, nullptr};
      for (const setter &before : seen)
        if (before.line->format == line.format) {
          first_seen = before;
          break;
        }
      const listed_row *first = first_seen.row;
      seen.push_back({&row, &line});
      if (first == nullptr || conflict) continue;
      int first_length = instructionLength(first->opcode);
      std::vector<int> places = opcodePlaces(row.opcode), first_places = opcodePlaces(first->opcode);
      if (length == first_length && places == first_places) continue;
      conflict = true;
      bool pattern = line.mnemonic.find('*') != std::string::npos;
      std::string own, other;
      if (length == first_length) {
        own = (pattern ? "its rows have" : "it has") + std::string(" opcode nibbles ") +
              placesText(places);
        other = "has " + placesText(first_places);
      } else {
        own = (pattern ? "its rows are " : "it is a ") + std::to_string(length) +
              "-byte instruction" + (pattern ? "s" : "") + " with opcode nibbles " +
              placesText(places);
        other = "is a " + std::to_string(first_length) + "-byte one with " +
                placesText(first_places);
      }
      warnings.push_back({line.line, line.column,
                          line.opcode + " " + line.mnemonic + " cannot share the mask of format " +
                              line.format + ": " + own + ", and " + first->opcode + " " +
                              first->mnemonic + " " + other,
                          first_seen.line->line, first_seen.line->column,
                          first->opcode + " " + first->mnemonic + " sets the layout of " +
                              line.format});
    }
  }
  return warnings;
}

}  // namespace oracle
