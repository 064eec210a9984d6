#include "platform/system_calls-posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int OpenPath(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int ControlFile(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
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
    OpenPath, ControlFile, ::flock,  ::fstat, ::ftruncate, ::lseek,
    ::read,   ::write,     SyncData, ::fsync, ::close,
};
