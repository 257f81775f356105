// SPDX-License-Identifier: MIT
// The table file of a build.
//
// The table is first compared with the file there: an equal one is left
// untouched, so that what includes it is not compiled again, and nothing is
// created, so that a read-only or full directory does not matter. A changed
// table goes to a temporary file beside the table file, on the same file
// system, and is renamed over it only once it is whole, so that a build never
// sees a part of it. Each run has a temporary name of its own, so that runs
// at once on one table do not meet, and a hidden one, so that no build takes
// a file left by an interrupted run for a table. A device or a pipe is
// written into as it is, as a compiler writes its output.
#include "table_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "diagnostics.hpp"
#include "file_system.hpp"
#include "opcode_table.hpp"
#include "table_writer.hpp"
#include "tablemason.hpp"

// The table file there, read along as the table is made.
static std::FILE *old_table;

// Stops the table at its first byte that the old file does not hold.
static int compareWithOld(const char *bytes, size_t count) {
  static char old_bytes[1 << 14];
  while (count > 0) {
    size_t piece = count < sizeof old_bytes ? count : sizeof old_bytes;
    if (std::fread(old_bytes, 1, piece, old_table) != piece ||
        std::memcmp(bytes, old_bytes, piece) != 0)
      return 1;
    bytes += piece;
    count -= piece;
  }
  return 0;
}

// Whether the regular file at `path` holds exactly the table's bytes.
static bool holdsTable(const char *path) {
  old_table = openForReading(path, true);
  if (old_table == nullptr) return false;
  bool same = dumpTableTo(compareWithOld) == 0 && std::fgetc(old_table) == EOF &&
              std::ferror(old_table) == 0;
  std::fclose(old_table);
  old_table = nullptr;
  return same;
}

// Writes the table into `out` as it is, and closes it unless it is standard
// output.
static int writeInto(std::FILE *out) {
  int error = dumpTable(out);
  errno = 0;
  if (out != stdout && std::fclose(out) != 0 && error == 0) error = lastError();
  return error != 0 ? failTableWrite(error) : 0;
}

namespace {
// Memory from malloc, released with its owner. The program uses no C++
// runtime, so that it starts as fast as tablemason.
struct owned_text {
  char *text;
  explicit owned_text(size_t count) : text(static_cast<char *>(std::malloc(count))) {}
  explicit owned_text(char *owned) : text(owned) {}
  owned_text(const owned_text &) = delete;
  owned_text &operator=(const owned_text &) = delete;
  ~owned_text() { std::free(text); }
};
}  // namespace

// Writes the table to a temporary file beside `path` and renames it over
// `path`, whose file, when there is one, is `replaced`. `name` is where the
// last part of `path` begins.
static int replaceTable(const char *path, size_t name, const file_facts *replaced) {
  // DIR/NAME becomes DIR/.NAME. and createTemporary's suffix. Where that
  // would be longer than a name may be, NAME is cut, at the start of a UTF-8
  // character.
  size_t length = std::strlen(path);
  owned_text temporary(length + 2 + temporary_suffix_room + 1);
  if (temporary.text == nullptr) return failTableWrite(ENOMEM);
  std::memcpy(temporary.text, path, name);
  std::memcpy(temporary.text + name, ".", 2);  // DIR/. names the directory
  size_t limit = longestName(temporary.text);
  size_t kept = length - name, room = 2 + temporary_suffix_room;
  if (kept + room > limit) {
    kept = limit > room ? limit - room : 0;
    while (kept > 0 && (static_cast<unsigned char>(path[name + kept]) & 0xc0) == 0x80) --kept;
  }
  std::memcpy(temporary.text + name + 1, path + name, kept);
  std::memcpy(temporary.text + name + 1 + kept, ".", 2);

  std::FILE *out = createTemporary(temporary.text, replaced);
  if (out == nullptr) return failTableWrite(lastError());
  int error = dumpTable(out);
  // Flushed to the disk before the rename: after a power loss the table is
  // then the old one or the new one, never an empty or partial file that is
  // newer than its list, which no build would make again. It costs only a
  // run whose table changed, and there about 0.2 to 0.4 ms on ext4 (a third
  // of a run of the example lists, nothing measurable from 20 000 rows on).
  if (error == 0 && !flushToDisk(out)) error = lastError();
  errno = 0;
  if (std::fclose(out) != 0 && error == 0) error = lastError();
  if (error == 0 && !replaceFile(temporary.text, path)) error = lastError();
  if (error != 0) {
    removeFile(temporary.text);
    return failTableWrite(error);
  }
  return 0;
}

// Writes the table to `path`, or reports why not and leaves the file as it
// was. Returns the exit status.
static int writeTableFile(const char *path) {
  if (std::strcmp(path, "-") == 0) return writeInto(stdout);
  file_facts facts{};
  if (!lookAtFile(path, facts)) return failTableWrite(lastError());
  if (facts.kind == file_kind::other) {
    std::FILE *out = openForWriting(path);
    return out != nullptr ? writeInto(out) : failTableWrite(lastError());
  }
  // Through a symbolic link the file that it leads to is replaced, and the
  // link stays, as when a compiler writes through it.
  owned_text target(followLinks(path));
  if (target.text == nullptr) return failTableWrite(lastError());
  size_t length = std::strlen(target.text), name = length;
  while (name > 0 && !isPathSeparator(target.text[name - 1])) --name;
  // A path that ends in a separator can only name a directory.
  if (facts.kind == file_kind::directory || name == length) return failTableWrite(EISDIR);
  if (facts.kind == file_kind::missing) return replaceTable(target.text, name, nullptr);
  return holdsTable(target.text) ? 0 : replaceTable(target.text, name, &facts);
}

// Whether `table_path` leads to the list itself, by any spelling or link. A
// terminal or a pipe may well be both read and written.
static bool isTheList(const char *list_path, const char *table_path) {
  file_facts list{}, table{};
  return std::strcmp(table_path, "-") != 0 && lookAtFile(list_path, list) &&
         list.kind == file_kind::regular && lookAtFile(table_path, table) &&
         isSameFile(list, table);
}

// "not written: 3 errors, 1 warning", as the last message of a failed run.
static void reportNotWritten(const char *table_path) {
  locateMessagesIn(table_path);
  long errors = errorCount(), warnings = warningCount();
  message_text text;
  text.add("not written: ").add(errors).add(errors == 1 ? " error, " : " errors, ");
  text.add(warnings).add(warnings == 1 ? " warning" : " warnings");
  failInFile(error_kind::not_written, text.view());
}

int buildTableFile(const char *list_path, const char *table_path, const message_settings &settings,
                   std::FILE *err) {
  table_lifetime table;
  startMessages(err, list_path, settings);
  if (!startTable()) {
    finishMessages();
    return 1;
  }
  std::FILE *in = openForReading(list_path, false);
  if (in == nullptr) {
    message_text text;
    failInFile(error_kind::read_failed, text.add("Couldn't read input: ").add(std::strerror(errno)).view());
    finishMessages();
    return 1;
  }
  if (isTheList(list_path, table_path)) {
    std::fclose(in);
    failInFile(error_kind::list_as_table, "refusing to overwrite the instruction list");
    finishMessages();
    return 1;
  }
  int status = readInstructionList(in, true);
  std::fclose(in);
  if (status != 0 || errorCount() > 0) {
    reportNotWritten(table_path);
    finishMessages();
    return 1;
  }
  locateMessagesIn(table_path);
  status = writeTableFile(table_path);
  return finishMessages() ? status : 1;
}
