#include "platform/system_calls-posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int OpenPath(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int SyncData(int fd) {
#if defined(__APPLE__)
  return ::fsync(fd);
#else
  return ::fdatasync(fd);
#endif
}

}  // namespace

SystemCalls FileSystemCalls = {
    OpenPath, ::flock, ::fstat,  ::lstat, ::ftruncate, ::lseek,
    ::read,   ::write, SyncData, ::fsync, ::close,     ::unlink,
};
