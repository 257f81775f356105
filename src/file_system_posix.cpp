// SPDX-License-Identifier: MIT
// Files on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/loop.h>
#include <linux/magic.h>
#include <linux/posix_acl.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "file_system.hpp"
#include "owned.hpp"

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

bool lookAtOutput(file_facts &facts) {
  facts = {};
  struct stat status {};
  if (fstat(STDOUT_FILENO, &status) != 0) return false;
  describe(status, facts);
  return true;
}

bool isSameFile(const file_facts &a, const file_facts &b) {
  return a.kind != file_kind::missing && b.kind != file_kind::missing && a.device == b.device &&
         a.inode == b.inode;
}

bool isPathSeparator(char c) { return c == '/'; }

// Whether the link at `path`, whose directory is the first `dir` bytes, is
// one of /proc's, which name an open file (/proc/self/fd/1, which /dev/stdout
// leads to) rather than a path: their text may name another file, or none
// ("/tmp/x (deleted)", "pipe:[7]").
static bool namesOpenFile(char *path, size_t dir) {
#ifdef __linux__
  char kept = path[dir];
  path[dir] = '\0';
  struct statfs volume {};
  bool on_proc = statfs(dir > 0 ? path : ".", &volume) == 0 && volume.f_type == PROC_SUPER_MAGIC;
  path[dir] = kept;
  return on_proc;
#else
  (void)path;
  (void)dir;
  return false;
#endif
}

// A link's target is read with room to spare, so that one that changes in
// between is seen cut (the links of /proc tell a size of 0).
char *followLinks(const char *path, bool &open_file) {
  open_file = false;
  char *current = strdup(path);
  for (int hops = 0; current != nullptr; ++hops) {
    struct stat status {};
    if (lstat(current, &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    size_t dir = std::strlen(current);
    while (dir > 0 && current[dir - 1] != '/') --dir;
    if (namesOpenFile(current, dir)) {
      open_file = true;
      return current;
    }
    size_t room = static_cast<size_t>(status.st_size) + PATH_MAX;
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

std::FILE *openForWriting(const char *path, bool at_end) {
  return streamOf(open(path, O_WRONLY | O_CLOEXEC | (at_end ? O_APPEND : 0)), at_end ? "ab" : "wb");
}

bool flushToDisk(std::FILE *file) {
  errno = 0;
  return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

// LOOP_GET_STATUS64 tells the file by its device and inode, as stat does;
// a device that is not a loop device, or one with no file, fails it.
bool isLoopDeviceOf(const char *path, const file_facts &file) {
#ifdef __linux__
  struct stat status {};
  if (stat(path, &status) != 0 || !S_ISBLK(status.st_mode)) return false;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct loop_info64 info {};
  bool backed = ioctl(fd, LOOP_GET_STATUS64, &info) == 0 && info.lo_device == file.device &&
                info.lo_inode == file.inode;
  close(fd);
  return backed;
#else
  (void)path;
  (void)file;
  return false;
#endif
}

const size_t temporary_suffix_room = 6;

size_t longestName(const char *dir) {
  errno = 0;
  long limit = pathconf(dir, _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// The temporary file that a signal removes: its path is prepared before the
// file exists, and the handler calls nothing but unlink, which is safe there.
// The signals are those that end a process and can be caught.
static const char *volatile removed_on_signal;
static constexpr int cleanup_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGALRM,
                                          SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF};
static constexpr size_t cleanup_count = sizeof cleanup_signals / sizeof cleanup_signals[0];
// The actions that the handlers took the place of, to be put back.
namespace {
struct replaced_actions {
  struct sigaction previous[cleanup_count];
  bool installed;
};
}  // namespace
static replaced_actions replaced;

static void removeAndRaise(int signal_number, siginfo_t *info, void *) {
  // The file size limit, reached by this process's own write, which then
  // fails with EFBIG and is reported as any failed write. One sent by
  // another process ends the run.
  if (signal_number == SIGXFSZ && info != nullptr && info->si_code == SI_USER &&
      info->si_pid == getpid())
    return;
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

// Only a signal that would end the process is taken: one that the process
// was started to ignore, as by nohup, stays ignored, and one that already has
// a handler (a test harness's timer, say) keeps it.
static void installHandlers() {
  if (replaced.installed) return;
  for (size_t i = 0; i < cleanup_count; ++i) {
    sigaction(cleanup_signals[i], nullptr, &replaced.previous[i]);
    if ((replaced.previous[i].sa_flags & SA_SIGINFO) != 0 ||
        replaced.previous[i].sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_sigaction = removeAndRaise;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int signal_number : cleanup_signals) sigaddset(&action.sa_mask, signal_number);
    sigaction(cleanup_signals[i], &action, nullptr);
  }
  replaced.installed = true;
}

static void restoreHandlers() {
  if (!replaced.installed) return;
  for (size_t i = 0; i < cleanup_count; ++i)
    sigaction(cleanup_signals[i], &replaced.previous[i], nullptr);
  replaced.installed = false;
}

// No finer clock here: tablemason carries this for the checks' hashes, and
// clock_gettime would have its loader check one more version of the C
// library at every start.
uint64_t unforeseenBits() {
  static const char placed = 0;
  const char here = 0;
  uint64_t bits = static_cast<uint64_t>(std::time(nullptr)) ^
                  static_cast<uint64_t>(getpid()) * 0xbf58476d1ce4e5b9ULL ^
                  static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&here)) * 0x94d049bb133111ebULL ^
                  static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&placed)) * 0x9e3779b97f4a7c15ULL;
  return bits ^ bits >> 31;
}

// Six characters of the 64 letters and digits of a file name, from the time,
// the process and a counter, so that runs at once each find a name of their
// own in a try or two.
static void fillSuffix(char *suffix, unsigned attempt) {
  static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t bits = unforeseenBits() ^ static_cast<uint64_t>(now.tv_nsec) * 0xd6e8feb86659fd93ULL ^
                  static_cast<uint64_t>(attempt) * 0x94d049bb133111ebULL;
  bits ^= bits >> 29;
  for (size_t i = 0; i < temporary_suffix_room; ++i) suffix[i] = letters[(bits >> (6 * i)) & 63];
  suffix[temporary_suffix_room] = '\0';
}

#ifdef __linux__
static const char access_acl[] = "system.posix_acl_access";

// The value of the attribute `name` of the file at `path`, with its size in
// `size`; null when it has none or it cannot be read.
static owned<char> attributeOf(const char *path, const char *name, size_t &size) {
  ssize_t count = getxattr(path, name, nullptr, 0);
  owned<char> value = owned<char>::room(count > 0 ? static_cast<size_t>(count) : 1);
  if (count >= 0 && value.data != nullptr)
    count = getxattr(path, name, value.data, static_cast<size_t>(count));
  if (count < 0 || value.data == nullptr) {
    size = 0;
    return owned<char>(nullptr);
  }
  size = static_cast<size_t>(count);
  return value;
}

// The owning group's own bits in an ACL as the file system stores it (little
// endian: a 4-byte version, then entries of a 2-byte tag, 2-byte bits and
// 4-byte id), limited by its mask; `mode`'s group bits, which are the mask,
// where the ACL holds no such entry.
static unsigned owningGroupBits(const char *acl, size_t size, unsigned mode) {
  unsigned group = 07, mask = (mode >> 3) & 07;
  for (size_t at = 4; at + 8 <= size; at += 8) {
    auto byte = [&](size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(acl[at + i]));
    };
    unsigned tag = byte(0) | byte(1) << 8, bits = (byte(2) | byte(3) << 8) & 07;
    if (tag == ACL_GROUP_OBJ) group = bits;
    if (tag == ACL_MASK) mask = bits;
  }
  return group & mask;
}

// `fd` gets the access ACL of the file at `like_path`, or none when that has
// none, so that a directory's default ACL, which the new file took, does not
// add to what the old one granted. Where the ACL cannot be given, `mode`'s
// group bits, which are its mask, become what the owning group had, so that no
// one gains. Then the attributes that users set (user.*) are given where the
// file system takes them; those of the system (security.*, trusted.*) are the
// system's to set.
static void takeAttributes(int fd, const char *like_path, unsigned &mode) {
  size_t size = 0;
  owned<char> acl = attributeOf(like_path, access_acl, size);
  if (acl.data == nullptr) {
    // Where the default ACL's entries stay, a mask of nothing leaves them
    // nothing.
    if (fremovexattr(fd, access_acl) != 0 && errno != ENODATA && errno != ENOTSUP) mode &= ~070u;
  } else if (fsetxattr(fd, access_acl, acl.data, size, 0) != 0) {
    mode = (mode & ~070u) | owningGroupBits(acl.data, size, mode) << 3;
  }
  ssize_t count = listxattr(like_path, nullptr, 0);
  owned<char> names = owned<char>::room(count > 0 ? static_cast<size_t>(count) : 1);
  if (count <= 0 || names.data == nullptr) return;
  count = listxattr(like_path, names.data, static_cast<size_t>(count));
  for (ssize_t at = 0; at < count; at += static_cast<ssize_t>(std::strlen(names.data + at)) + 1) {
    const char *name = names.data + at;
    if (std::strncmp(name, "user.", 5) != 0) continue;
    owned<char> value = attributeOf(like_path, name, size);
    // One that this file system or this process cannot give is not kept.
    if (value.data != nullptr) fsetxattr(fd, name, value.data, size, 0);
  }
}
#endif

// The mode is set last: a change of owner clears the set-user-ID and
// set-group-ID bits, and an ACL sets the mode's bits too. An owner or group
// that the process may not give is left as it is, and then the file takes
// no more than the mode meant: no set-ID bit for an owner or group that it
// does not have, and its group, which is not the one the mode was for, no more
// than others.
static bool takeProperties(int fd, const char *like_path, const file_facts &like) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  bool owner_given = static_cast<long>(status.st_uid) == like.owner;
  bool group_given = static_cast<long>(status.st_gid) == like.group;
  if (!owner_given || !group_given) {
    if (fchown(fd, static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group)) == 0)
      owner_given = group_given = true;
    else if (fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(like.group)) == 0)
      group_given = true;
  }
  unsigned mode = like.mode;
  if (!owner_given) mode &= ~static_cast<unsigned>(S_ISUID);
  if (!group_given) mode = (mode & ~(S_ISGID | 070u)) | (mode & (mode >> 3) & 07u) << 3;
#ifdef __linux__
  takeAttributes(fd, like_path, mode);
#else
  (void)like_path;
#endif
  return fchmod(fd, static_cast<mode_t>(mode)) == 0;
}

std::FILE *createTemporary(char *path, const char *like_path, const file_facts *like) {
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
    if (like == nullptr || takeProperties(fd, like_path, *like)) file = fdopen(fd, "w+b");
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
