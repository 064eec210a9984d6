// The seam between the file layer and the kernel. The file layer makes every data-file system call
// through this table, so that a test build can make any one of them fail (see tests/fault_main.cc)
// without a broken disk. Each entry behaves as the call it names: -1 and errno on failure.
#pragma once

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*fcntl)(int fd, int command, int argument);
  int (*flock)(int fd, int operation);
  int (*fstat)(int fd, struct stat* status);
  int (*ftruncate)(int fd, off_t length);
  off_t (*lseek)(int fd, off_t offset, int whence);
  ssize_t (*read)(int fd, void* buffer, size_t length);
  ssize_t (*write)(int fd, const void* buffer, size_t length);
  int (*fdatasync)(int fd);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*unlink)(const char* path);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*lstat)(const char* path, struct stat* status);
  // The book's name followed through its links. A table that leaves it out has the system's own.
  ssize_t (*readlink)(const char* path, char* target, size_t capacity) = ::readlink;
  // The status of what a name leads to, links followed; a name put in another's place in one step.
  int (*stat)(const char* path, struct stat* status) = ::stat;
  int (*rename)(const char* from, const char* to) = ::rename;
  // Every file of the file system that holds the open file flushed to the disk (Linux's syncfs;
  // elsewhere it fails with ENOSYS, and FileSystemFlushes says so).
  int (*syncfs)(int fd) = nullptr;
  // The name given where nothing has it yet, in one step (renameat2's RENAME_NOREPLACE, or where
  // the file system cannot rename so, a second name and the first removed): EEXIST where
  // something has it.
  int (*rename_new)(const char* from, const char* to) = nullptr;
};

// The process's one table, which a test changes entry by entry: the state of the seam itself.
extern SystemCalls FileSystemCalls;
