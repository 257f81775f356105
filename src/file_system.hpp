// SPDX-License-Identifier: MIT
// The calls on files that differ between POSIX and Windows, with the same
// meaning on both. Paths are UTF-8. A call that fails sets errno.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// errno after a call that failed, or EIO when the call set none: a failure is
// never reported with an older errno, nor as "Success".
inline int lastError() { return errno != 0 ? errno : EIO; }

enum class file_kind { missing, regular, directory, other };

// What a path leads to, through symbolic links.
struct file_facts {
  file_kind kind;
  uint64_t device;  // with `inode`, which file it is; the volume and the
  uint64_t inode;   // file index on Windows
  unsigned mode;    // the permission bits
  long owner;       // -1 where there is no such thing
  long group;
};

// Fills `facts`; a path that leads nowhere is `missing`. False, with errno,
// when the system cannot tell (a path through a regular file, say).
bool lookAtFile(const char *path, file_facts &facts);

// What standard output is open on, as lookAtFile tells it.
bool lookAtOutput(file_facts &facts);

// The path that `path` leads to when its last part is a symbolic link,
// followed to its end, which may not exist yet; else `path` itself. In memory
// from malloc, or null with errno. A link that names an open file rather
// than a path, as those of /proc/self/fd that /dev/stdout leads to do, is
// where it stops, with `open_file` set: only the link itself reaches the file.
char *followLinks(const char *path, bool &open_file);

// '/', and on Windows '\\' as well.
bool isPathSeparator(char c);

bool isSameFile(const file_facts &a, const file_facts &b);

// A reader never keeps another run from replacing the file. With
// `regular_only`, anything but a regular file fails to open (EINVAL), and a
// FIFO is not waited on.
std::FILE *openForReading(const char *path, bool regular_only);

// Opens a file that is there, a device or a pipe say, for writing into it as
// it is: nothing is created or truncated; with `at_end`, each write goes to
// its end. Opening a pipe waits for a reader.
std::FILE *openForWriting(const char *path, bool at_end);

// Whether `path` is a block device whose blocks are the bytes of `file`, as
// a loop device's are.
bool isLoopDeviceOf(const char *path, const file_facts &file);

// Bits that differ from run to run and that no input can foresee: from the
// time, the process and where the system placed this run's stack and data.
uint64_t unforeseenBits();

// Bytes that createTemporary appends to a name.
extern const size_t temporary_suffix_room;

// The longest name that a file in `dir` may have, in bytes.
size_t longestName(const char *dir);

// Appends temporary_suffix_room characters to `path`, which has room for
// them, and creates that file, new, for writing. When `like`, the facts of the
// file at `like_path`, is given, it gets that file's mode, and where the
// process may give them, its owner, group, access ACL and user.* attributes;
// else what a new file gets there (the umask and a default ACL apply). Until
// it is replaced or removed, every signal that ends a process, can be caught
// and has no other handler removes it first (Ctrl-C and Ctrl-Break on
// Windows).
std::FILE *createTemporary(char *path, const char *like_path, const file_facts *like);

// Flushes the bytes of `file` to the disk itself.
bool flushToDisk(std::FILE *file);

// Renames `from` over `to` in one step.
bool replaceFile(const char *from, const char *to);

void removeFile(const char *path);
