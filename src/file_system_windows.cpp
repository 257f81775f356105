// SPDX-License-Identifier: MIT
// Files on Windows, through the wide-character calls, so that a path may hold
// any letter whatever the code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "file_system.hpp"
#include "owned.hpp"

// A UTF-8 path as UTF-16. When memory fails, null, and errno is ENOMEM.
static owned<wchar_t> widePath(const char *path) {
  int count = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
  owned<wchar_t> wide = owned<wchar_t>::room(static_cast<size_t>(count));
  if (wide.data != nullptr)
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data, count);
  else
    errno = ENOMEM;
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
  owned<wchar_t> wide = widePath(path);
  if (wide.data == nullptr) return INVALID_HANDLE_VALUE;
  HANDLE handle =
      CreateFileW(wide.data, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

// Fills `facts` from an open handle of a file, a directory or a device.
static bool describe(HANDLE handle, file_facts &facts) {
  facts = {};
  facts.owner = facts.group = -1;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    facts.kind = file_kind::other;
  } else if (GetFileInformationByHandle(handle, &info)) {
    facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::directory
                                                                         : file_kind::regular;
    facts.device = info.dwVolumeSerialNumber;
    facts.inode = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    facts.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  } else {
    errno = errnoOf(GetLastError());
    return false;
  }
  return true;
}

// A handle without access rights reads the facts of a file, a directory
// (FILE_FLAG_BACKUP_SEMANTICS) or a device alike.
bool lookAtFile(const char *path, file_facts &facts) {
  HANDLE handle = openHandle(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) {
    facts = {};
    facts.owner = facts.group = -1;
    if (errno != ENOENT) return false;
    facts.kind = file_kind::missing;
    return true;
  }
  bool told = describe(handle, facts);
  CloseHandle(handle);
  return told;
}

bool lookAtOutput(file_facts &facts) {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    errno = EBADF;
    return false;
  }
  return describe(handle, facts);
}

bool isSameFile(const file_facts &a, const file_facts &b) {
  return a.kind != file_kind::missing && a.kind != file_kind::other && a.kind == b.kind &&
         a.device == b.device && a.inode == b.inode;
}

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

// The rename replaces what the path names; links are rare there.
char *followLinks(const char *path, bool &open_file) {
  open_file = false;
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

std::FILE *openForWriting(const char *path, bool at_end) {
  HANDLE handle = openHandle(path, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return at_end ? streamOf(handle, _O_WRONLY | _O_APPEND, "ab") : streamOf(handle, _O_WRONLY, "wb");
}

// No device there keeps its blocks in a file that a path names.
bool isLoopDeviceOf(const char *, const file_facts &) { return false; }

const size_t temporary_suffix_room = 8;

// Names are counted in UTF-16 units there, which a name in UTF-8 never has
// more of than it has bytes. The calls here take paths of up to MAX_PATH
// units, the whole path and its terminator, so a name must fit in what the
// directory leaves of it, where it leaves anything.
size_t longestName(const char *dir) {
  owned<wchar_t> wide = widePath(dir);
  DWORD used = wide.data != nullptr ? GetFullPathNameW(wide.data, 0, nullptr, nullptr) : 0;
  // `used` counts the terminator, where the name's separator goes.
  if (used == 0 || used + 1 >= MAX_PATH) return 255;
  size_t room = MAX_PATH - 1 - used;
  return room < 255 ? room : 255;
}

// The temporary file that Ctrl-C or Ctrl-Break removes. The console's
// handler runs in a thread of its own while the file is being written, so
// the file is open with FILE_SHARE_DELETE, and the lock keeps the handler
// and the rename or removal from meeting: once the handler has the lock, the
// file is either gone or the table, and the run ends.
namespace {
struct removal_on_break {
  SRWLOCK lock;
  wchar_t *path;  // null: none
};
}  // namespace
static removal_on_break removal = {SRWLOCK_INIT, nullptr};

static BOOL WINAPI removeOnBreak(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    AcquireSRWLockExclusive(&removal.lock);
    if (removal.path != nullptr) DeleteFileW(removal.path);
    removal.path = nullptr;
    ReleaseSRWLockExclusive(&removal.lock);
  }
  return FALSE;  // the next handler, in the end the system's, ends the run
}

uint64_t unforeseenBits() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const char here = 0;
  uint64_t bits = static_cast<uint64_t>(now.QuadPart) * 0x9e3779b97f4a7c15ULL ^ GetTickCount64() ^
                  static_cast<uint64_t>(GetCurrentProcessId()) * 0xbf58476d1ce4e5b9ULL ^
                  static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&here)) * 0x94d049bb133111ebULL;
  return bits ^ bits >> 31;
}

// Eight hexadecimal digits from the process and the time. The mode of `like`
// is not kept: a read-only table could not be replaced at all.
std::FILE *createTemporary(char *path, const char *, const file_facts *) {
  static const char digits[] = "0123456789abcdef";
  static bool handler_installed;
  if (!handler_installed) handler_installed = SetConsoleCtrlHandler(removeOnBreak, TRUE) != 0;
  char *suffix = path + std::strlen(path);
  const uint64_t seed = unforeseenBits();
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t bits = seed + static_cast<uint64_t>(attempt) * 0xbf58476d1ce4e5b9ULL;
    for (size_t i = 0; i < temporary_suffix_room; ++i) suffix[i] = digits[(bits >> (4 * i)) & 15];
    suffix[temporary_suffix_room] = '\0';
    owned<wchar_t> wide = widePath(path);
    if (wide.data == nullptr) return nullptr;
    AcquireSRWLockExclusive(&removal.lock);
    HANDLE handle = CreateFileW(wide.data, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
      std::free(removal.path);
      removal.path = wide.data;
      wide.data = nullptr;
    }
    ReleaseSRWLockExclusive(&removal.lock);
    if (handle != INVALID_HANDLE_VALUE) {
      std::FILE *file = streamOf(handle, _O_RDWR, "w+b");
      if (file == nullptr) removeFile(path);
      return file;
    }
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      errno = errnoOf(error);
      return nullptr;
    }
  }
  errno = EEXIST;
  return nullptr;
}

bool flushToDisk(std::FILE *file) {
  errno = 0;
  return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

// The file at `path` stops being one to remove on Ctrl-C; the lock is held.
static void forgetTemporary(const wchar_t *path) {
  if (removal.path == nullptr || std::wcscmp(removal.path, path) != 0) return;
  std::free(removal.path);
  removal.path = nullptr;
}

// A reader or a compiler that has the table open can keep it from being
// replaced for a moment: try again for a while.
bool replaceFile(const char *from, const char *to) {
  owned<wchar_t> wide_from = widePath(from);
  if (wide_from.data == nullptr) return false;
  owned<wchar_t> wide_to = widePath(to);
  if (wide_to.data == nullptr) return false;
  for (int attempt = 0;; ++attempt) {
    AcquireSRWLockExclusive(&removal.lock);
    bool moved = MoveFileExW(wide_from.data, wide_to.data, MOVEFILE_REPLACE_EXISTING) != 0;
    DWORD error = GetLastError();
    if (moved) forgetTemporary(wide_from.data);
    ReleaseSRWLockExclusive(&removal.lock);
    if (moved) return true;
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 50) {
      errno = errnoOf(error);
      return false;
    }
    Sleep(static_cast<DWORD>(1 + attempt));
  }
}

void removeFile(const char *path) {
  owned<wchar_t> wide = widePath(path);
  if (wide.data == nullptr) return;
  AcquireSRWLockExclusive(&removal.lock);
  _wremove(wide.data);
  forgetTemporary(wide.data);
  ReleaseSRWLockExclusive(&removal.lock);
}
