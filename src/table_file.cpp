// SPDX-License-Identifier: MIT
// The table file of a build.
//
// The table goes to a temporary file beside the table file, on the same file
// system, and is renamed over it only once it is whole, so that a build never
// sees a part of it. Each run has a temporary name of its own, so that runs
// at once on one table do not meet, and a hidden one, so that no build takes
// a file left by an interrupted run for a table. A table equal to the one
// there leaves that file untouched: what includes it is not compiled again.
#include "table_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "diagnostics.hpp"
#include "opcode_table.hpp"
#include "table_writer.hpp"
#include "tablemason.hpp"

namespace {
// Memory from malloc, released with its owner. The program uses no C++
// runtime, so that it starts as fast as tablemason.
template <typename character>
struct owned_text {
  character *text;
  explicit owned_text(size_t count)
      : text(static_cast<character *>(std::malloc(count * sizeof(character)))) {}
  owned_text(const owned_text &) = delete;
  owned_text &operator=(const owned_text &) = delete;
  ~owned_text() { std::free(text); }
};
}  // namespace

#ifdef _WIN32

// Paths are UTF-8 here and UTF-16 for Windows; null when memory fails.
struct wide_path : owned_text<wchar_t> {
  explicit wide_path(const char *path)
      : owned_text(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0))) {
    if (text != nullptr) MultiByteToWideChar(CP_UTF8, 0, path, -1, text, INT32_MAX);
  }
};

static int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

// Shared for deletion as well, so that a run that reads the table does not
// keep another from renaming its own over it.
static std::FILE *openForReading(const char *path) {
  wide_path wide(path);
  if (wide.text == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  HANDLE handle =
      CreateFileW(wide.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errnoOf(GetLastError());
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE *file = _fdopen(fd, "rb");
  if (file == nullptr) _close(fd);
  return file;
}

// Appends eight hexadecimal digits to `path`, which has room for them, and
// creates the file, new.
static std::FILE *createTemporary(char *path) {
  static const char digits[] = "0123456789abcdef";
  char *suffix = path + std::strlen(path);
  uint64_t seed = GetCurrentProcessId() * 0x9e3779b97f4a7c15ULL ^ GetTickCount64();
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t bits = seed + static_cast<uint64_t>(attempt) * 0xbf58476d1ce4e5b9ULL;
    for (int i = 0; i < 8; ++i) suffix[i] = digits[(bits >> (4 * i)) & 15];
    suffix[8] = '\0';
    wide_path wide(path);
    if (wide.text == nullptr) {
      errno = ENOMEM;
      return nullptr;
    }
    int fd = -1;
    errno = _wsopen_s(&fd, wide.text, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _SH_DENYNO,
                      _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      std::FILE *file = _fdopen(fd, "w+b");
      if (file == nullptr) _close(fd);
      return file;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// A reader or a compiler that has the table open can keep it from being
// replaced for a moment: try again for a while.
static bool replaceFile(const char *from, const char *to) {
  wide_path wide_from(from), wide_to(to);
  if (wide_from.text == nullptr || wide_to.text == nullptr) {
    errno = ENOMEM;
    return false;
  }
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(wide_from.text, wide_to.text, MOVEFILE_REPLACE_EXISTING)) return true;
    DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 50) {
      errno = errnoOf(error);
      return false;
    }
    Sleep(static_cast<DWORD>(1 + attempt));
  }
}

static void removeFile(const char *path) {
  wide_path wide(path);
  if (wide.text != nullptr) _wremove(wide.text);
}

static bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Room that createTemporary needs after the name's stem.
static constexpr size_t suffix_room = 8;

#else

static std::FILE *openForReading(const char *path) { return std::fopen(path, "rb"); }

// Appends six random characters to `path`, which has room for them, and
// creates the file, new. It gets the permissions that the umask leaves, as
// any other file that the build writes, not mkstemp's owner-only ones.
static std::FILE *createTemporary(char *path) {
  std::strcat(path, "XXXXXX");
  int fd = mkstemp(path);
  if (fd < 0) return nullptr;
  mode_t mask = umask(0);
  umask(mask);
  std::FILE *file = nullptr;
  if (fchmod(fd, 0666 & ~mask) == 0) file = fdopen(fd, "w+b");
  if (file == nullptr) {
    int error = errno;
    close(fd);
    unlink(path);
    errno = error;
  }
  return file;
}

static bool replaceFile(const char *from, const char *to) { return std::rename(from, to) == 0; }

static void removeFile(const char *path) { unlink(path); }

static bool isSeparator(char c) { return c == '/'; }

static constexpr size_t suffix_room = 6;

#endif

// Whether the file at `path` holds exactly the bytes of `table`.
static bool holdsSameBytes(const char *path, std::FILE *table) {
  std::FILE *old = openForReading(path);
  if (old == nullptr) return false;
  std::rewind(table);
  static char new_bytes[1 << 14], old_bytes[1 << 14];
  bool same;
  for (;;) {
    size_t count = std::fread(new_bytes, 1, sizeof new_bytes, table);
    if (std::fread(old_bytes, 1, sizeof old_bytes, old) != count ||
        std::memcmp(new_bytes, old_bytes, count) != 0) {
      same = false;
      break;
    }
    if (count < sizeof new_bytes) {
      same = std::ferror(table) == 0 && std::ferror(old) == 0;
      break;
    }
  }
  std::fclose(old);
  return same;
}

// Writes the table to `table_path`, or reports why not and leaves the file as
// it was. Returns the exit status.
static int writeTableFile(const char *table_path) {
  // DIR/NAME becomes DIR/.NAME. and a suffix of createTemporary's.
  size_t length = std::strlen(table_path), name = length;
  while (name > 0 && !isSeparator(table_path[name - 1])) --name;
  owned_text<char> temporary(length + 2 + suffix_room + 1);
  if (temporary.text == nullptr) {
    reportError("Couldn't write table: %s\n", std::strerror(ENOMEM));
    return 1;
  }
  std::memcpy(temporary.text, table_path, name);
  temporary.text[name] = '.';
  std::memcpy(temporary.text + name + 1, table_path + name, length - name);
  std::memcpy(temporary.text + length + 1, ".", 2);
  std::FILE *out = createTemporary(temporary.text);
  if (out == nullptr) {
    reportError("Couldn't write table: %s\n", std::strerror(errno));
    return 1;
  }
  int error = dumpTable(out);
  bool same = error == 0 && holdsSameBytes(table_path, out);
  errno = 0;
  if (std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && !same && !replaceFile(temporary.text, table_path))
    error = errno != 0 ? errno : EIO;
  if (error != 0 || same) removeFile(temporary.text);
  if (error != 0) {
    reportError("Couldn't write table: %s\n", std::strerror(error));
    return 1;
  }
  return 0;
}

int buildTableFile(const char *list_path, const char *table_path, bool strict, std::FILE *err) {
  table_lifetime table;
  startLocatedMessages(err, list_path, strict);
  if (!startTable()) return 1;
  std::FILE *in = openForReading(list_path);
  if (in == nullptr) {
    reportError("Couldn't read input: %s\n", std::strerror(errno));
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
