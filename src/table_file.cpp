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
// What a file of the build is to hold: `produce` hands its bytes to `sink`,
// with `sink_context`, and returns 0 or what `sink` returned to stop it.
struct file_content {
  int (*produce)(const void *context, table_sink sink, void *sink_context);
  const void *context;
};

// The file there, read along as the content is made.
struct old_file {
  std::FILE *file;
  char bytes[1 << 14];
};
}  // namespace

static int produceTable(const void *, table_sink sink, void *sink_context) {
  return dumpTableTo(sink, sink_context);
}

static int produceText(const void *context, table_sink sink, void *sink_context) {
  const auto &text = *static_cast<const std::string_view *>(context);
  return text.empty() ? 0 : sink(sink_context, text.data(), text.size());
}

// Stops the content at its first byte that the old file does not hold.
static int compareWithOld(void *context, const char *bytes, size_t count) {
  auto &old = *static_cast<old_file *>(context);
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

// Whether the regular file at `path` holds exactly the content's bytes.
static bool holdsContent(const char *path, const file_content &content) {
  old_file old;
  old.file = openForReading(path, true);
  if (old.file == nullptr) return false;
  bool same = content.produce(content.context, compareWithOld, &old) == 0 &&
              std::fgetc(old.file) == EOF && std::ferror(old.file) == 0;
  std::fclose(old.file);
  return same;
}

// Writes the content into `out` as it is, flushed, and closes it unless it
// is standard output. Returns 0 or an errno.
static int writeInto(std::FILE *out, const file_content &content) {
  int error = content.produce(content.context, writeToStream, out);
  errno = 0;
  if (std::fflush(out) != 0 && error == 0) error = lastError();
  errno = 0;
  if (out != stdout && std::fclose(out) != 0 && error == 0) error = lastError();
  return error;
}

// Writes the content to a temporary file beside `path` and renames it over
// `path`, whose file, when there is one, is `replaced`. `name` is where the
// last part of `path` begins. Returns 0 or an errno.
static int replaceFileWith(const char *path, size_t name, const file_facts *replaced,
                           const file_content &content) {
  // DIR/NAME becomes DIR/.NAME. and createTemporary's suffix. Where that
  // would be longer than a name may be, NAME is cut, at the start of a UTF-8
  // character.
  size_t length = std::strlen(path);
  owned<char> temporary = owned<char>::room(length + 2 + temporary_suffix_room + 1);
  if (temporary.data == nullptr) return ENOMEM;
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
  if (out == nullptr) return lastError();
  int error = content.produce(content.context, writeToStream, out);
  errno = 0;
  if (error == 0 && std::fflush(out) != 0) error = lastError();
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
  if (error != 0) removeFile(temporary.data);
  return error;
}

// Writes the content to `path`, or leaves the file as it was. Returns 0 or
// an errno.
static int writeFileWith(const char *path, const file_content &content) {
  if (std::strcmp(path, "-") == 0) return writeInto(stdout, content);
  file_facts facts{};
  if (!lookAtFile(path, facts)) return lastError();
  if (facts.kind == file_kind::other) {
    std::FILE *out = openForWriting(path, false);
    return out != nullptr ? writeInto(out, content) : lastError();
  }
  // Through a symbolic link the file that it leads to is replaced, and the
  // link stays, as when a compiler writes through it.
  bool open_file = false;
  owned<char> target(followLinks(path, open_file));
  if (target.data == nullptr) return lastError();
  size_t length = std::strlen(target.data), name = length;
  while (name > 0 && !isPathSeparator(target.data[name - 1])) --name;
  // A path that ends in a separator can only name a directory.
  if (facts.kind == file_kind::directory || name == length) return EISDIR;
  // A file that only a link of open files reaches, as /dev/stdout does, has
  // no path to make a file beside: it gets the content as standard output
  // does, at its end.
  if (open_file) {
    std::FILE *out = openForWriting(path, true);
    return out != nullptr ? writeInto(out, content) : lastError();
  }
  if (facts.kind == file_kind::missing) return replaceFileWith(target.data, name, nullptr, content);
  return holdsContent(target.data, content) ? 0
                                            : replaceFileWith(target.data, name, &facts, content);
}

// The SARIF log follows the table's rules.
static int writeLog(const char *path, std::string_view text) {
  return writeFileWith(path, {produceText, &text});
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

// "not written: 3 errors, 1 warning", as the last message of a failed run.
static void reportNotWritten(const char *table_path) {
  long errors = errorCount(), warnings = warningCount();
  message_text text;
  text.add("not written: ").add(errors).add(errors == 1 ? " error, " : " errors, ");
  text.add(warnings).add(warnings == 1 ? " warning" : " warnings");
  failInFile(table_path, error_kind::not_written, text.view());
}

static int refuseTheList() {
  failInList(error_kind::list_as_table, "refusing to overwrite the instruction list");
  return 1;
}

// The run of buildTableFile up to the SARIF log.
static int buildTable(const char *list_path, const char *table_path) {
  if (!startTable(nullptr)) return 1;
  std::FILE *in = openForReading(list_path, false);
  if (in == nullptr) {
    message_text text;
    failInList(error_kind::read_failed,
               text.add("Couldn't read input: ").add(std::strerror(errno)).view());
    return 1;
  }
  if (isTheList(list_path, table_path)) {
    std::fclose(in);
    return refuseTheList();
  }
  // The messages of the read go out in blocks, not a write for each.
  holdMessages();
  int status = readInstructionList(in, nullptr);
  releaseMessages();
  std::fclose(in);
  if (status != 0 || errorCount() > 0) {
    reportNotWritten(table_path);
    return 1;
  }
  int error = writeFileWith(table_path, {produceTable, nullptr});
  return error != 0 ? failTableWrite(nullptr, table_path, error) : 0;
}

int buildTableFile(const char *list_path, const char *table_path, const message_settings &settings,
                   std::FILE *err) {
  table_lifetime table;
  // A SARIF log in place of the list is not written at all.
  message_settings checked = settings;
  bool log_is_list = settings.sarif_path != nullptr && isTheList(list_path, settings.sarif_path);
  if (log_is_list) checked.sarif_path = nullptr;
  startMessages(err, list_path, checked);
  int status = log_is_list ? refuseTheList() : buildTable(list_path, table_path);
  return finishMessages(writeLog) ? status : 1;
}
