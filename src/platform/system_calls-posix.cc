#include "platform/system_calls-posix.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The table's entries are functions of fixed types: open and fcntl take variable arguments, and
// the data sync is fsync where the system has no fdatasync. Each call therefore goes through a
// function of this file rather than to the C library's own, and the fault-injecting build puts
// functions of the same types in their place.
int OpenPath(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int ControlFile(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
}
int LockWhole(int fd, int operation) {
  return ::flock(fd, operation);
}
int StatusOf(int fd, struct stat* status) {
  return ::fstat(fd, status);
}
int Truncate(int fd, off_t length) {
  return ::ftruncate(fd, length);
}
off_t Seek(int fd, off_t offset, int whence) {
  return ::lseek(fd, offset, whence);
}
ssize_t Read(int fd, void* buffer, size_t length) {
  return ::read(fd, buffer, length);
}
ssize_t Write(int fd, const void* buffer, size_t length) {
  return ::write(fd, buffer, length);
}
int SyncData(int fd) {
#if defined(__APPLE__)
  return ::fsync(fd);
#else
  return ::fdatasync(fd);
#endif
}
int Sync(int fd) {
  return ::fsync(fd);
}
int Close(int fd) {
  return ::close(fd);
}
int Unlink(const char* path) {
  return ::unlink(path);
}
int ChangeMode(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int ChangeOwner(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}
int StatusOfLink(const char* path, struct stat* status) {
  return ::lstat(path, status);
}
ssize_t ReadLink(const char* path, char* target, size_t capacity) {
  return ::readlink(path, target, capacity);
}
int StatusOfTarget(const char* path, struct stat* status) {
  return ::stat(path, status);
}
int Rename(const char* from, const char* to) {
  return ::rename(from, to);
}
int SyncFileSystem(int fd) {
#if defined(__linux__)
  return ::syncfs(fd);
#else
  (void)fd;
  errno = ENOSYS;
  return -1;
#endif
}

int RenameToNew(const char* from, const char* to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  if (::link(from, to) != 0) return -1;
  return ::unlink(from);
}

}  // namespace

SystemCalls FileSystemCalls = {
    OpenPath,     ControlFile, LockWhole,      StatusOf, Truncate,       Seek,        Read,
    Write,        SyncData,    Sync,           Close,    Unlink,         ChangeMode,  ChangeOwner,
    StatusOfLink, ReadLink,    StatusOfTarget, Rename,   SyncFileSystem, RenameToNew,
};
