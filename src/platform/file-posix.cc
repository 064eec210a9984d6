// The data file on POSIX: one open file per run, positioned 1280-byte transfers, flock locking and
// fdatasync durability; every failing call mapped to the original machine's error numbers.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/system_calls-posix.h"

namespace {

// What the failing call was doing, for the numbers that depend on it.
enum class Transfer { kNone, kRead, kWrite };

constexpr uint16_t kShortRead = 100;
constexpr uint16_t kShortWrite = 101;

// Set by CreateFile: the directory entry is new and must reach the disk too.
bool created_new_file = false;

uint16_t ErrorNumberFor(int error, Transfer transfer) {
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return 5;
    case EBADF:
      return 6;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kShortWrite;
    case EROFS:
      return 150;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return 152;
    case EIO:
      if (transfer == Transfer::kRead) return 161;
      if (transfer == Transfer::kWrite) return 160;
      return 162;
    default:
      return 162;
  }
}

// Waits for the lock. The SIGINT handler is installed without SA_RESTART, so the break key ends
// the wait with EINTR; other interruptions (a resumed suspension) wait again.
uint16_t Lock(int fd, int operation) {
  for (;;) {
    // A break raised before the wait began ends it too.
    if (BreakRaised()) return kBreakWhileLocking;
    if (FileSystemCalls.flock(fd, operation) == 0) return 0;
    if (errno != EINTR) return ErrorNumberFor(errno, Transfer::kNone);
  }
}

// SIGTERM and SIGHUP are held back while a write is under way, so that they never leave a record
// half written; they take effect as soon as it is complete.
struct HeldSignals {
  sigset_t previous;
};

void HoldEndingSignals(HeldSignals* held) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGQUIT);
  sigprocmask(SIG_BLOCK, &set, &held->previous);
}

void ReleaseEndingSignals(const HeldSignals* held) {
  sigprocmask(SIG_SETMASK, &held->previous, nullptr);
}

}  // namespace

uint16_t OpenExistingFile(const char* name, FileLock lock, int* handle) {
  const int fd = FileSystemCalls.open(name, O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return ErrorNumberFor(errno, Transfer::kNone);
  const uint16_t locked = Lock(fd, lock == FileLock::kShared ? LOCK_SH : LOCK_EX);
  if (locked != 0) {
    FileSystemCalls.close(fd);
    return locked;
  }
  *handle = fd;
  return 0;
}

uint16_t CreateFile(const char* name, int* handle) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC;
  constexpr mode_t kMode = 0666;
  int fd = FileSystemCalls.open(name, kFlags | O_EXCL, kMode);
  created_new_file = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = FileSystemCalls.open(name, kFlags, kMode);
  if (fd < 0) return ErrorNumberFor(errno, Transfer::kNone);
  *handle = fd;
  // The lock comes before the truncation, so a run that holds the file never sees it cut.
  const uint16_t locked = Lock(fd, LOCK_EX);
  if (locked != 0) return locked;
  struct stat status;
  if (FileSystemCalls.fstat(fd, &status) != 0) return ErrorNumberFor(errno, Transfer::kNone);
  if (S_ISREG(status.st_mode) && FileSystemCalls.ftruncate(fd, 0) != 0) {
    return ErrorNumberFor(errno, Transfer::kWrite);
  }
  return 0;
}

uint16_t PositionFile(int handle, int64_t offset) {
  if (FileSystemCalls.lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return ErrorNumberFor(errno, Transfer::kNone);
  }
  return 0;
}

uint16_t ReadFile(int handle, void* buffer, int length) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  const auto total = static_cast<size_t>(length);
  while (done < total) {
    const ssize_t got = FileSystemCalls.read(handle, bytes + done, total - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ErrorNumberFor(errno, Transfer::kRead);
    }
    if (got == 0) return kShortRead;
    done += static_cast<size_t>(got);
  }
  return 0;
}

uint16_t WriteFile(int handle, const void* buffer, int length) {
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  const auto total = static_cast<size_t>(length);
  uint16_t result = 0;
  HeldSignals held;
  HoldEndingSignals(&held);
  while (done < total) {
    const ssize_t put = FileSystemCalls.write(handle, bytes + done, total - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      result = ErrorNumberFor(errno, Transfer::kWrite);
      break;
    }
    if (put == 0) {
      result = kShortWrite;
      break;
    }
    done += static_cast<size_t>(put);
  }
  ReleaseEndingSignals(&held);
  return result;
}

uint16_t FlushFile(int handle) {
  struct stat status;
  if (FileSystemCalls.fstat(handle, &status) != 0) return ErrorNumberFor(errno, Transfer::kNone);
  if (!S_ISREG(status.st_mode)) return 0;
  while (FileSystemCalls.fdatasync(handle) != 0) {
    if (errno != EINTR) return ErrorNumberFor(errno, Transfer::kWrite);
  }
  if (created_new_file) {
    const int directory = FileSystemCalls.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (directory < 0) return ErrorNumberFor(errno, Transfer::kNone);
    int synced;
    while ((synced = FileSystemCalls.fsync(directory)) != 0 && errno == EINTR) {
    }
    const int error = errno;
    FileSystemCalls.close(directory);
    if (synced != 0) return ErrorNumberFor(error, Transfer::kWrite);
  }
  return 0;
}

uint16_t CloseFile(int handle) {
  // POSIX leaves the descriptor's state unspecified after an interrupted close, so it is not
  // retried; a descriptor that is gone is no failure worth a report.
  if (FileSystemCalls.close(handle) != 0 && errno != EINTR) {
    return ErrorNumberFor(errno, Transfer::kNone);
  }
  return 0;
}
