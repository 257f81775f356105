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
#include <cstring>
#include <string>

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

#ifdef _WIN32

// Paths are UTF-8 here and UTF-16 for Windows.
static std::wstring widen(std::string_view path) {
  int size = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), size);
  return wide;
}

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
    default:
      return EIO;
  }
}

// Shared for deletion as well, so that a run that reads the table does not
// keep another from renaming its own over it.
static std::FILE *openForReading(std::string_view path) {
  HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

static std::FILE *createTemporary(std::string &path) {
  static const char digits[] = "0123456789abcdef";
  size_t base = path.size();
  uint64_t seed = GetCurrentProcessId() * 0x9e3779b97f4a7c15ULL ^ GetTickCount64();
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t bits = seed + static_cast<uint64_t>(attempt) * 0xbf58476d1ce4e5b9ULL;
    path.resize(base);
    for (int i = 0; i < 8; ++i) path += digits[(bits >> (4 * i)) & 15];
    int fd = -1;
    errno = _wsopen_s(&fd, widen(path).c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY,
                      _SH_DENYNO, _S_IREAD | _S_IWRITE);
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
static bool replaceFile(const std::string &from, std::string_view to) {
  std::wstring wide_from = widen(from), wide_to = widen(to);
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 50) {
      errno = errnoOf(error);
      return false;
    }
    Sleep(static_cast<DWORD>(1 + attempt));
  }
}

static void removeFile(const std::string &path) { _wremove(widen(path).c_str()); }

static constexpr std::string_view path_separators = "/\\";

#else

static std::FILE *openForReading(std::string_view path) {
  return std::fopen(std::string(path).c_str(), "rb");
}

// New files get the permissions that the umask leaves, as any other file
// that the build writes, not mkstemp's owner-only ones.
static std::FILE *createTemporary(std::string &path) {
  path += "XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return nullptr;
  mode_t mask = umask(0);
  umask(mask);
  std::FILE *file = nullptr;
  if (fchmod(fd, 0666 & ~mask) == 0) file = fdopen(fd, "w+b");
  if (file == nullptr) {
    int error = errno;
    close(fd);
    unlink(path.c_str());
    errno = error;
  }
  return file;
}

static bool replaceFile(const std::string &from, std::string_view to) {
  return std::rename(from.c_str(), std::string(to).c_str()) == 0;
}

static void removeFile(const std::string &path) { unlink(path.c_str()); }

static constexpr std::string_view path_separators = "/";

#endif

// Whether the file at `path` holds exactly the bytes of `table`.
static bool holdsSameBytes(std::string_view path, std::FILE *table) {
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
static int writeTableFile(std::string_view table_path) {
  size_t name = table_path.find_last_of(path_separators);
  name = name == std::string_view::npos ? 0 : name + 1;
  std::string temporary(table_path.substr(0, name));
  temporary += '.';
  temporary += table_path.substr(name);
  temporary += '.';
  std::FILE *out = createTemporary(temporary);
  if (out == nullptr) {
    reportProblem("Couldn't write table: %s\n", std::strerror(errno));
    return 1;
  }
  int error = dumpTable(out);
  bool same = error == 0 && holdsSameBytes(table_path, out);
  errno = 0;
  if (std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && !same && !replaceFile(temporary, table_path)) error = errno != 0 ? errno : EIO;
  if (error != 0 || same) removeFile(temporary);
  if (error != 0) {
    reportProblem("Couldn't write table: %s\n", std::strerror(error));
    return 1;
  }
  return 0;
}

int buildTableFile(std::string_view list_path, std::string_view table_path, bool strict,
                   std::FILE *err) {
  table_lifetime table;
  startMessages(err, list_path);
  if (!createTable()) {
    reportProblem("Out of memory\n");
    return 1;
  }
  std::FILE *in = openForReading(list_path);
  if (in == nullptr) {
    reportProblem("Couldn't read input: %s\n", std::strerror(errno));
    return 1;
  }
  int status = readInstructionList(in, true);
  std::fclose(in);
  if (status != 0) return 1;
  message_file = table_path;
  message_line = 0;
  if (strict && message_count > 0) {
    long count = message_count;
    reportProblem("not written: --strict and %ld message%s\n", count, count == 1 ? "" : "s");
    return 1;
  }
  return writeTableFile(table_path);
}
