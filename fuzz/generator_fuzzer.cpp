// libFuzzer target: one whole run of the generator, driver to writer, with the
// fuzzer's bytes as its standard input. It checks what the run shows and
// aborts when a property fails:
//   - status 0: the fixed header, well-formed rows in non-increasing key
//     order, the fixed trailer, and as many rows as the accepted lines make;
//   - status 1: nothing written, and a cpu or modes message as the last line;
//   - every line on the error stream is one of the generator's messages.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "table_writer.hpp"
#include "tablemason.hpp"

namespace {

using std::string_view;

[[noreturn]] void fail(const char *property, string_view detail) {
  std::fprintf(stderr, "property failed: %s: \"%.*s\"\n", property, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

void check(bool holds, const char *property, string_view detail) {
  if (!holds) fail(property, detail);
}

bool consume(string_view &text, string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool consumeBack(string_view &text, string_view suffix) {
  if (text.size() < suffix.size() || text.substr(text.size() - suffix.size()) != suffix)
    return false;
  text.remove_suffix(suffix.size());
  return true;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A scanned field: 1 to 15 characters, none of them blank.
bool isToken(string_view text) {
  if (text.empty() || text.size() > 15) return false;
  for (char c : text)
    if (isBlank(c)) return false;
  return true;
}

int nibbleValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c == '?') return 0;
  return -1;
}

// The text of every piece that the driver reads and does not skip as a
// comment: at most 255 bytes, through a newline, cut at a NUL byte.
std::vector<string_view> instructionPieces(string_view input) {
  std::vector<string_view> pieces;
  size_t at = 0;
  while (at < input.size()) {
    size_t end = at;
    while (end < input.size() && end - at < 255)
      if (input[end++] == '\n') break;
    string_view text = input.substr(at, end - at);
    text = text.substr(0, text.find('\0'));
    if (text.empty() || text[0] != '#') pieces.push_back(text);
    at = end;
  }
  return pieces;
}

struct error_summary {
  size_t scans = 0;       // "Couldn't scan line" messages
  size_t expansions = 0;  // messages that reject a pattern line
  string_view fatal;      // the message's fixed text, if the run ended on one
};

enum class kind { expansion, cpu, modes, stream };

struct message_form {
  string_view text;
  kind what;
};

// Messages whose argument is a scanned field or an error text, one line each.
constexpr std::array<message_form, 8> one_line_messages = {{
    {"Couldn't parse cpu string ", kind::cpu},
    {"Couldn't parse modes string ", kind::modes},
    {"Malformed mnemonic: ", kind::expansion},
    {"Conditional mask not at nibble boundary in: ", kind::expansion},
    {"Conditional mask outside opcode in: ", kind::expansion},
    {"Expanded mnemonic too long: ", kind::expansion},
    {"Couldn't read input: ", kind::stream},
    {"Couldn't write table: ", kind::stream},
}};

constexpr std::array<string_view, 6> cpu_names = {"g5", "g6", "z900", "z990", "z9-109", "z9-ec"};

error_summary checkErrors(string_view err, const std::vector<string_view> &pieces) {
  error_summary summary;
  size_t piece = 0;  // scan messages come in input order
  while (!err.empty()) {
    check(summary.fatal.empty(), "a message after a fatal one", err);
    string_view line_start = err;
    if (consume(err, "Couldn't scan line ")) {
      // The piece as read, its own newline included, then the message's.
      size_t end = err.find('\n');
      check(end != string_view::npos, "unterminated message", line_start);
      if (end + 1 < err.size() && err[end + 1] == '\n') ++end;
      string_view text = err.substr(0, end);
      while (piece < pieces.size() && pieces[piece] != text) ++piece;
      check(piece < pieces.size(), "scan message for no piece of the input", line_start);
      ++piece;
      ++summary.scans;
      err.remove_prefix(end + 1);
      continue;
    }
    if (consume(err, "Out of memory\n")) {
      summary.fatal = "Out of memory";
      continue;
    }
    const message_form *form = nullptr;
    for (const message_form &candidate : one_line_messages)
      if (consume(err, candidate.text)) {
        form = &candidate;
        break;
      }
    check(form != nullptr, "not a message of the generator", line_start);
    size_t end = err.find('\n');
    check(end != string_view::npos, "unterminated message", line_start);
    string_view argument = err.substr(0, end);
    err.remove_prefix(end + 1);
    switch (form->what) {
      case kind::expansion:
        check(isToken(argument) && argument.find('*') != string_view::npos,
              "pattern message without a pattern", line_start);
        ++summary.expansions;
        break;
      case kind::cpu:
        check(isToken(argument), "cpu message without a field", line_start);
        for (string_view name : cpu_names)
          check(argument != name, "known cpu name refused", line_start);
        summary.fatal = form->text;
        break;
      case kind::modes:
        check(isToken(argument), "modes message without a field", line_start);
        summary.fatal = form->text;
        break;
      case kind::stream:
        check(!argument.empty(), "stream message without an error text", line_start);
        summary.fatal = form->text;
        break;
    }
  }
  return summary;
}

// Checks one row, without its line end, and returns its sort key.
uint64_t checkRow(string_view row) {
  string_view rest = row;
  check(consume(rest, "  { \""), "row start", row);
  // No field holds a blank, so the blanks of the row separate its six parts.
  std::array<string_view, 6> parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    size_t blank = i + 1 < parts.size() ? rest.find(' ') : rest.size();
    check(blank != string_view::npos, "too few parts in row", row);
    parts[i] = rest.substr(0, blank);
    rest.remove_prefix(blank == rest.size() ? blank : blank + 1);
  }
  string_view mnemonic = parts[0], op = parts[1], mask = parts[2], instr = parts[3],
              modes = parts[4], cpu = parts[5];
  check(consumeBack(mnemonic, "\",") && isToken(mnemonic), "mnemonic", row);
  check(consume(mask, "MASK_") && consumeBack(mask, ",") && isToken(mask), "mask", row);
  check(consume(instr, "INSTR_") && consumeBack(instr, ",") && instr == mask, "format twice", row);
  check(consumeBack(modes, ",") && modes.size() == 1 && modes[0] >= '1' && modes[0] <= '3',
        "mode bits", row);
  check(consumeBack(cpu, "}") && cpu.size() == 1 && cpu[0] >= '0' && cpu[0] <= '5', "cpu level",
        row);

  check(consume(op, "OP") && consumeBack(op, "LL),"), "opcode", row);
  size_t digits = 0;
  while (digits < op.size() && op[digits] >= '0' && op[digits] <= '9') ++digits;
  string_view bits = op.substr(0, digits);
  op.remove_prefix(digits);
  check(consume(op, "(0x") && isToken(op) && op.find('?') == string_view::npos, "opcode text", row);

  uint64_t key = 0;
  int count = 0;
  while (count < static_cast<int>(op.size()) && count < 16 && nibbleValue(op[count]) >= 0)
    key = key * 16 + static_cast<uint64_t>(nibbleValue(op[count++]));
  check(bits == std::to_string(4 * count), "opcode bit length", row);
  if (count > 0) key <<= 4 * (16 - count);
  return key + static_cast<uint64_t>(cpu[0] - '0') * 256 + static_cast<uint64_t>(modes[0] - '0');
}

void checkTable(string_view out, const error_summary &errors,
                const std::vector<string_view> &pieces) {
  string_view body = out;
  check(consume(body, file_header), "header", out);
  check(consumeBack(body, file_trailer), "trailer", out);
  size_t rows = 0;
  uint64_t previous_key = UINT64_MAX;
  while (!body.empty()) {
    size_t end = body.find('\n');
    check(end != string_view::npos, "unterminated row", body);
    string_view row = body.substr(0, end);
    body.remove_prefix(end + 1);
    // Every row but the last ends with a comma.
    check(consumeBack(row, ",") == !body.empty(), "row separator", row);
    uint64_t key = checkRow(row);
    check(key <= previous_key, "rows out of key order", row);
    previous_key = key;
    ++rows;
  }

  // A line that is neither reported nor skipped adds one row, or twenty when
  // it is a pattern.
  size_t rejected = errors.scans + errors.expansions;
  check(rejected <= pieces.size(), "more rejections than lines", out);
  size_t accepted = pieces.size() - rejected;
  size_t patterns = 0;
  for (string_view piece : pieces)
    if (piece.find('*') != string_view::npos) ++patterns;
  check(rows >= accepted && (rows - accepted) % 19 == 0 && (rows - accepted) / 19 <= patterns,
        "row count does not match the accepted lines", out);
}

// A stream that collects everything written to it.
struct memory_stream {
  char *data = nullptr;
  size_t size = 0;
  std::FILE *file = open_memstream(&data, &size);
  ~memory_stream() { std::free(data); }
  string_view close() {
    std::fclose(file);
    return string_view(data, size);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static uint8_t empty_input[1];  // fmemopen wants a buffer even for no bytes
  void *bytes = size == 0 ? empty_input : const_cast<uint8_t *>(data);
  std::FILE *in = fmemopen(bytes, size, "r");
  memory_stream out, err;
  if (in == nullptr || out.file == nullptr || err.file == nullptr) std::abort();
  int status = runGenerator(in, out.file, err.file);
  std::fclose(in);
  string_view output = out.close(), errors = err.close();

  string_view input(reinterpret_cast<const char *>(data), size);
  std::vector<string_view> pieces = instructionPieces(input);
  error_summary summary = checkErrors(errors, pieces);
  if (status == 0) {
    check(summary.fatal.empty(), "status 0 after a fatal message", errors);
    checkTable(output, summary, pieces);
  } else {
    check(status == 1, "exit status", std::to_string(status));
    check(output.empty(), "output written on status 1", output);
    check(summary.fatal == one_line_messages[0].text || summary.fatal == one_line_messages[1].text,
          "status 1 without a cpu or modes message", errors);
  }
  return 0;
}
