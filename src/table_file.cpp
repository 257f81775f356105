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
#include "owned.hpp"
#include "table_writer.hpp"
#include "tablemason.hpp"

namespace {
// The table file there, read along as the table is made.
struct old_table {
  std::FILE *file;
  char bytes[1 << 14];
};
}  // namespace

// Stops the table at its first byte that the old file does not hold.
static int compareWithOld(void *context, const char *bytes, size_t count) {
  auto &old = *static_cast<old_table *>(context);
  while (count > 0) {
    size_t piece = count < sizeof old.bytes ? count : sizeof old.bytes;
    if (std::fread(old.bytes, 1, piece, old.file) != piece ||
        std::memcmp(bytes, old.bytes, piece) != 0)
      return 1;
    bytes += piece;
    count -= piece;
  }
  return 0;
}

// Whether the regular file at `path` holds exactly the table's bytes.
static bool holdsTable(const char *path) {
  old_table old;
  old.file = openForReading(path, true);
  if (old.file == nullptr) return false;
  bool same = dumpTableTo(compareWithOld, &old) == 0 && std::fgetc(old.file) == EOF &&
              std::ferror(old.file) == 0;
  std::fclose(old.file);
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

// Writes the table to a temporary file beside `path` and renames it over
// `path`, whose file, when there is one, is `replaced`. `name` is where the
// last part of `path` begins.
static int replaceTable(const char *path, size_t name, const file_facts *replaced) {
  // DIR/NAME becomes DIR/.NAME. and createTemporary's suffix. Where that
  // would be longer than a name may be, NAME is cut, at the start of a UTF-8
  // character.
  size_t length = std::strlen(path);
  owned<char> temporary = owned<char>::room(length + 2 + temporary_suffix_room + 1);
  if (temporary.data == nullptr) return failTableWrite(ENOMEM);
  std::memcpy(temporary.data, path, name);
  std::memcpy(temporary.data + name, ".", 2);  // DIR/. names the directory
  size_t limit = longestName(temporary.data);
  size_t kept = length - name, room = 2 + temporary_suffix_room;
  if (kept + room > limit) {
    kept = limit > room ? limit - room : 0;
    while (kept > 0 && (static_cast<unsigned char>(path[name + kept]) & 0xc0) == 0x80) --kept;
  }
  std::memcpy(temporary.data + name + 1, path + name, kept);
  std::memcpy(temporary.data + name + 1 + kept, ".", 2);

  std::FILE *out = createTemporary(temporary.data, path, replaced);
  if (out == nullptr) return failTableWrite(lastError());
  int error = dumpTable(out);
  // Flushed to the disk before the rename: after a power loss the table is
  // then the old one or the new one, never an empty or partial file that is
  // newer than its list, which no build would make again. It costs only a
  // run whose table changed, and there 0.5 to 2 ms on ext4 (a median of
  // 0.6 ms, and tens of ms while the disk is busy with other work): a run of
  // the example list into a new table takes 1.13 times one into /dev/null.
  if (error == 0 && !flushToDisk(out)) error = lastError();
  errno = 0;
  if (std::fclose(out) != 0 && error == 0) error = lastError();
  if (error == 0 && !replaceFile(temporary.data, path)) error = lastError();
  if (error != 0) {
    removeFile(temporary.data);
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
    std::FILE *out = openForWriting(path, false);
    return out != nullptr ? writeInto(out) : failTableWrite(lastError());
  }
  // Through a symbolic link the file that it leads to is replaced, and the
  // link stays, as when a compiler writes through it.
  bool open_file = false;
  owned<char> target(followLinks(path, open_file));
  if (target.data == nullptr) return failTableWrite(lastError());
  size_t length = std::strlen(target.data), name = length;
  while (name > 0 && !isPathSeparator(target.data[name - 1])) --name;
  // A path that ends in a separator can only name a directory.
  if (facts.kind == file_kind::directory || name == length) return failTableWrite(EISDIR);
  // A file that only a link of open files reaches, as /dev/stdout does, has
  // no path to make a file beside: it gets the table as standard output
  // does, at its end.
  if (open_file) {
    std::FILE *out = openForWriting(path, true);
    return out != nullptr ? writeInto(out) : failTableWrite(lastError());
  }
  if (facts.kind == file_kind::missing) return replaceTable(target.data, name, nullptr);
  return holdsTable(target.data) ? 0 : replaceTable(target.data, name, &facts);
}

// Whether `table_path` leads to the list itself, by any spelling or link, or
// by standard output for "-", or is a loop device that keeps its blocks in
// it. A terminal or a pipe may well be both read and written.
static bool isTheList(const char *list_path, const char *table_path) {
  file_facts list{}, table{};
  if (!lookAtFile(list_path, list) || list.kind != file_kind::regular) return false;
  if (std::strcmp(table_path, "-") == 0) return lookAtOutput(table) && isSameFile(list, table);
  return lookAtFile(table_path, table) &&
         (isSameFile(list, table) ||
          (table.kind == file_kind::other && isLoopDeviceOf(table_path, list)));
}

int buildTableFile(const char *list_path, const char *table_path, bool strict, std::FILE *err) {
  table_lifetime table;
  startLocatedMessages(err, list_path, strict);
  if (!startTable()) return 1;
  std::FILE *in = openForReading(list_path, false);
  if (in == nullptr) {
    reportError("Couldn't read input: %s\n", std::strerror(errno));
    return 1;
  }
  if (isTheList(list_path, table_path)) {
    std::fclose(in);
    reportError("refusing to overwrite the instruction list\n");
    return 1;
  }
  int status = readInstructionList(in);
  std::fclose(in);
  if (status != 0) return 1;
  locateMessagesIn(table_path);
  if (strict && messageCount() > 0) {
    long count = messageCount();
    reportError("not written: --strict and %ld message%s\n", count, count == 1 ? "" : "s");
    return 1;
  }
  return writeTableFile(table_path);
}
