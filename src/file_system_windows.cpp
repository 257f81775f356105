// SPDX-License-Identifier: MIT
// Files on Windows, through the wide-character calls, so that a path may hold
// any letter whatever the code page.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_system.hpp"

namespace {
// A UTF-8 path as UTF-16, in memory from malloc. When that memory fails,
// `text` is null and errno is ENOMEM.
struct wide_path {
  wchar_t *text;
  explicit wide_path(const char *path) {
    int count = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    text = static_cast<wchar_t *>(std::malloc(static_cast<size_t>(count) * sizeof(wchar_t)));
    if (text != nullptr)
      MultiByteToWideChar(CP_UTF8, 0, path, -1, text, count);
    else
      errno = ENOMEM;
  }
  wide_path(const wide_path &) = delete;
  wide_path &operator=(const wide_path &) = delete;
  ~wide_path() { std::free(text); }
};
}  // namespace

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
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// Shared for writing and deletion as well, so that a run that reads a file
// never keeps another from renaming its own over it.
static HANDLE openHandle(const char *path, DWORD access, DWORD flags) {
  wide_path wide(path);
  if (wide.text == nullptr) return INVALID_HANDLE_VALUE;
  HANDLE handle =
      CreateFileW(wide.text, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) errno = errnoOf(GetLastError());
  return handle;
}

static std::FILE *streamOf(HANDLE handle, int flags, const char *mode) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE *file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return file;
}

// A handle without access rights reads the facts of a file, a directory
// (FILE_FLAG_BACKUP_SEMANTICS) or a device alike.
bool lookAtFile(const char *path, file_facts &facts) {
  facts = {};
  facts.owner = facts.group = -1;
  HANDLE handle = openHandle(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) {
    if (errno != ENOENT) return false;
    facts.kind = file_kind::missing;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    facts.kind = file_kind::other;
  } else if (GetFileInformationByHandle(handle, &info)) {
    facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::directory
                                                                         : file_kind::regular;
    facts.device = info.dwVolumeSerialNumber;
    facts.inode = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    facts.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  } else {
    errno = errnoOf(GetLastError());
    CloseHandle(handle);
    return false;
  }
  CloseHandle(handle);
  return true;
}

bool isSameFile(const file_facts &a, const file_facts &b) {
  return a.kind != file_kind::missing && a.kind != file_kind::other && a.kind == b.kind &&
         a.device == b.device && a.inode == b.inode;
}

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

// The rename replaces what the path names; links are rare there.
char *followLinks(const char *path) {
  size_t size = std::strlen(path) + 1;
  auto *copy = static_cast<char *>(std::malloc(size));
  if (copy != nullptr)
    std::memcpy(copy, path, size);
  else
    errno = ENOMEM;
  return copy;
}

std::FILE *openForReading(const char *path, bool regular_only) {
  HANDLE handle = openHandle(path, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (regular_only && GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    errno = EINVAL;
    return nullptr;
  }
  return streamOf(handle, _O_RDONLY, "rb");
}

std::FILE *openForWriting(const char *path) {
  HANDLE handle = openHandle(path, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return streamOf(handle, _O_WRONLY, "wb");
}

const size_t temporary_suffix_room = 8;

// Names are counted in UTF-16 units there, which a name in UTF-8 never has
// more of than it has bytes. The calls here take paths of up to MAX_PATH
// units, the whole path and its terminator, so a name must fit in what the
// directory leaves of it, where it leaves anything.
size_t longestName(const char *dir) {
  wide_path wide(dir);
  DWORD used = wide.text != nullptr ? GetFullPathNameW(wide.text, 0, nullptr, nullptr) : 0;
  // `used` counts the terminator, where the name's separator goes.
  if (used == 0 || used + 1 >= MAX_PATH) return 255;
  size_t room = MAX_PATH - 1 - used;
  return room < 255 ? room : 255;
}

// Eight hexadecimal digits from the process and the time. The mode of `like`
// is not kept: a read-only table could not be replaced at all. Nor are files
// removed on Ctrl-C: the console's handler runs in a thread of its own,
// while the file is being written.
std::FILE *createTemporary(char *path, const file_facts *) {
  static const char digits[] = "0123456789abcdef";
  char *suffix = path + std::strlen(path);
  uint64_t seed = GetCurrentProcessId() * 0x9e3779b97f4a7c15ULL ^ GetTickCount64();
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t bits = seed + static_cast<uint64_t>(attempt) * 0xbf58476d1ce4e5b9ULL;
    for (size_t i = 0; i < temporary_suffix_room; ++i) suffix[i] = digits[(bits >> (4 * i)) & 15];
    suffix[temporary_suffix_room] = '\0';
    wide_path wide(path);
    if (wide.text == nullptr) return nullptr;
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

bool flushToDisk(std::FILE *file) {
  errno = 0;
  return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

// A reader or a compiler that has the table open can keep it from being
// replaced for a moment: try again for a while.
bool replaceFile(const char *from, const char *to) {
  wide_path wide_from(from);
  if (wide_from.text == nullptr) return false;
  wide_path wide_to(to);
  if (wide_to.text == nullptr) return false;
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

void removeFile(const char *path) {
  wide_path wide(path);
  if (wide.text != nullptr) _wremove(wide.text);
}
