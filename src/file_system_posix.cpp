// SPDX-License-Identifier: MIT
// Files on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "file_system.hpp"

static void describe(const struct stat &status, file_facts &facts) {
  if (S_ISREG(status.st_mode))
    facts.kind = file_kind::regular;
  else if (S_ISDIR(status.st_mode))
    facts.kind = file_kind::directory;
  else
    facts.kind = file_kind::other;
  facts.device = static_cast<uint64_t>(status.st_dev);
  facts.inode = static_cast<uint64_t>(status.st_ino);
  facts.mode = static_cast<unsigned>(status.st_mode & 07777);
  facts.owner = static_cast<long>(status.st_uid);
  facts.group = static_cast<long>(status.st_gid);
}

bool lookAtFile(const char *path, file_facts &facts) {
  facts = {};
  struct stat status {};
  if (stat(path, &status) != 0) {
    if (errno != ENOENT) return false;
    facts.kind = file_kind::missing;
    return true;
  }
  describe(status, facts);
  return true;
}

bool isSameFile(const file_facts &a, const file_facts &b) {
  return a.kind != file_kind::missing && b.kind != file_kind::missing && a.device == b.device &&
         a.inode == b.inode;
}

bool isPathSeparator(char c) { return c == '/'; }

// A link's target is read with room to spare, so that one that changes in
// between is seen cut (the links of /proc tell a size of 0).
char *followLinks(const char *path) {
  char *current = strdup(path);
  for (int hops = 0; current != nullptr; ++hops) {
    struct stat status {};
    if (lstat(current, &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    size_t room = static_cast<size_t>(status.st_size) + PATH_MAX;
    size_t dir = std::strlen(current);
    while (dir > 0 && current[dir - 1] != '/') --dir;
    auto *next = static_cast<char *>(std::malloc(dir + room + 1));
    ssize_t count = -1;
    if (hops == 40)
      errno = ELOOP;
    else if (next != nullptr)
      count = readlink(current, next + dir, room);
    if (count < 0 || static_cast<size_t>(count) >= room) {
      if (count >= 0) errno = ENAMETOOLONG;
      int error = lastError();
      std::free(next);
      std::free(current);
      errno = error;
      return nullptr;
    }
    next[dir + static_cast<size_t>(count)] = '\0';
    // A relative target is read from the link's directory.
    if (next[dir] == '/')
      std::memmove(next, next + dir, static_cast<size_t>(count) + 1);
    else
      std::memcpy(next, current, dir);
    std::free(current);
    current = next;
  }
  return nullptr;
}

// Closes `fd` after a call that failed, keeping that call's errno; -1.
static int closeAfterFailure(int fd) {
  int error = lastError();
  close(fd);
  errno = error;
  return -1;
}

// A stream on `fd`, or null with `fd` closed and errno kept.
static std::FILE *streamOf(int fd, const char *mode) {
  std::FILE *file = fd >= 0 ? fdopen(fd, mode) : nullptr;
  if (file == nullptr && fd >= 0) closeAfterFailure(fd);
  return file;
}

// Whether `fd`, opened with O_NONBLOCK, is a regular file, which is then
// read as any other.
static bool readsAsRegularFile(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return false;
  }
  int flags = fcntl(fd, F_GETFL);
  return flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// O_NONBLOCK: opening a FIFO with no writer would wait for one.
std::FILE *openForReading(const char *path, bool regular_only) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0));
  if (fd >= 0 && regular_only && !readsAsRegularFile(fd)) fd = closeAfterFailure(fd);
  return streamOf(fd, "rb");
}

std::FILE *openForWriting(const char *path) {
  return streamOf(open(path, O_WRONLY | O_CLOEXEC), "wb");
}

const size_t temporary_suffix_room = 6;

size_t longestName(const char *dir) {
  errno = 0;
  long limit = pathconf(dir, _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// The temporary file that a signal removes: its path is prepared before the
// file exists, and the handler calls nothing but unlink, which is safe there.
static const char *volatile removed_on_signal;
static constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};
static struct sigaction previous_actions[3];
static bool handlers_installed;

static void removeAndRaise(int signal_number) {
  const char *path = removed_on_signal;
  if (path != nullptr) unlink(path);
  // Ends the process as the signal would have: a shell or make sees it.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

// Changes to the handlers and to the path happen with the signals held, so
// that none comes between the file and its note.
static void holdSignals(bool hold, sigset_t &saved) {
  if (hold) {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : cleanup_signals) sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &saved);
  } else {
    sigprocmask(SIG_SETMASK, &saved, nullptr);
  }
}

// A signal that the process was started to ignore, as by nohup, stays
// ignored.
static void installHandlers() {
  if (handlers_installed) return;
  for (size_t i = 0; i < 3; ++i) {
    sigaction(cleanup_signals[i], nullptr, &previous_actions[i]);
    if (previous_actions[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removeAndRaise;
    sigemptyset(&action.sa_mask);
    for (int signal_number : cleanup_signals) sigaddset(&action.sa_mask, signal_number);
    sigaction(cleanup_signals[i], &action, nullptr);
  }
  handlers_installed = true;
}

static void restoreHandlers() {
  if (!handlers_installed) return;
  for (size_t i = 0; i < 3; ++i) sigaction(cleanup_signals[i], &previous_actions[i], nullptr);
  handlers_installed = false;
}

// Six characters of the 64 letters and digits of a file name, from the time,
// the process and a counter, so that runs at once each find a name of their
// own in a try or two.
static void fillSuffix(char *suffix, unsigned attempt) {
  static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t bits = static_cast<uint64_t>(now.tv_nsec) * 0x9e3779b97f4a7c15ULL ^
                  static_cast<uint64_t>(now.tv_sec) ^
                  static_cast<uint64_t>(getpid()) * 0xbf58476d1ce4e5b9ULL ^
                  static_cast<uint64_t>(attempt) * 0x94d049bb133111ebULL;
  bits ^= bits >> 31;
  for (size_t i = 0; i < temporary_suffix_room; ++i) suffix[i] = letters[(bits >> (6 * i)) & 63];
  suffix[temporary_suffix_room] = '\0';
}

// The mode is set after the owner, since a change of owner clears the
// set-user-ID and set-group-ID bits. An owner or group that the process may
// not give is left as it is: the mode alone is still worth keeping.
static bool takeProperties(int fd, const file_facts &like) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  if (static_cast<long>(status.st_uid) != like.owner ||
      static_cast<long>(status.st_gid) != like.group) {
    if (fchown(fd, static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group)) != 0)
      (void)fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(like.group));
  }
  return fchmod(fd, static_cast<mode_t>(like.mode)) == 0;
}

std::FILE *createTemporary(char *path, const file_facts *like) {
  char *suffix = path + std::strlen(path);
  sigset_t saved;
  holdSignals(true, saved);
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    fillSuffix(suffix, attempt);
    fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  std::FILE *file = nullptr;
  if (fd >= 0) {
    if (like == nullptr || takeProperties(fd, *like)) file = fdopen(fd, "w+b");
    if (file == nullptr) {
      int error = lastError();
      close(fd);
      unlink(path);
      errno = error;
    } else {
      installHandlers();
      removed_on_signal = path;
    }
  }
  holdSignals(false, saved);
  return file;
}

bool flushToDisk(std::FILE *file) {
  errno = 0;
  return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

// The temporary file stops being a thing to remove on a signal once it has
// its final name, or none.
static void forgetTemporary(const char *path) {
  if (removed_on_signal == nullptr || std::strcmp(removed_on_signal, path) != 0) return;
  removed_on_signal = nullptr;
  restoreHandlers();
}

bool replaceFile(const char *from, const char *to) {
  sigset_t saved;
  holdSignals(true, saved);
  bool replaced = std::rename(from, to) == 0;
  int error = errno;
  if (replaced) forgetTemporary(from);
  holdSignals(false, saved);
  errno = error;
  return replaced;
}

void removeFile(const char *path) {
  sigset_t saved;
  holdSignals(true, saved);
  unlink(path);
  forgetTemporary(path);
  holdSignals(false, saved);
}
