// The data file on POSIX: one open file per run, 1280-byte transfers, flock locking and fdatasync
// durability; every failing call mapped to the original machine's error numbers.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "platform/error_numbers-posix.h"
#include "platform/platform.h"
#include "platform/system_calls-posix.h"

namespace {

// What the failing call was doing, for the numbers that depend on it.
enum class Transfer { kNone, kRead, kWrite };

constexpr uint16_t kShortRead = 100;
constexpr uint16_t kShortWrite = 101;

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

uint16_t LastError(Transfer transfer) {
  return ErrorNumberFor(errno, transfer);
}

// Makes the call again for as long as a signal interrupts it.
template <typename Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// The break key cannot end a blocking flock by itself: a break that lands after the flag was
// looked at, but before flock blocks, would leave the run waiting and then carrying on. While a
// wait lasts, a timer interrupts it every few milliseconds, and the flag is looked at again.
constexpr suseconds_t kWakeMicroseconds = 20000;

void OnWakeTick(int) {}

struct WakeTicks {
  struct sigaction previous_action;
  struct itimerval previous_timer;
};

void StartWakeTicks(WakeTicks* ticks) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnWakeTick;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the tick must end the wait
  sigaction(SIGALRM, &action, &ticks->previous_action);
  const struct itimerval timer = {{0, kWakeMicroseconds}, {0, kWakeMicroseconds}};
  setitimer(ITIMER_REAL, &timer, &ticks->previous_timer);
}

void StopWakeTicks(const WakeTicks* ticks) {
  setitimer(ITIMER_REAL, &ticks->previous_timer, nullptr);
  sigaction(SIGALRM, &ticks->previous_action, nullptr);
}

// Waits for the lock while another run holds it. A break raised before the wait or during it
// ends the wait; other interruptions (a resumed suspension) wait again.
uint16_t WaitForLock(int fd, int operation) {
  WakeTicks ticks;
  StartWakeTicks(&ticks);
  uint16_t result = 0;
  for (;;) {
    if (BreakRaised()) {
      result = kBreakWhileLocking;
      break;
    }
    if (FileSystemCalls.flock(fd, operation) == 0) break;
    if (errno != EINTR) {
      result = LastError(Transfer::kNone);
      break;
    }
  }
  StopWakeTicks(&ticks);
  return result;
}

// SIGTERM, SIGHUP and SIGQUIT are held back while a write is under way, so that they never leave
// a record half written; they take effect as soon as it is complete.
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

int Descriptor(FileHandle handle) {
  return static_cast<int>(handle);
}

}  // namespace

uint16_t OpenExistingFile(const char* name, FileAccess access, FileHandle* handle) {
  const int flags = (access == FileAccess::kReadOnly ? O_RDONLY : O_RDWR) | O_NOCTTY | O_CLOEXEC;
  const int fd = RetryInterrupted([&] { return FileSystemCalls.open(name, flags, 0); });
  if (fd < 0) return LastError(Transfer::kNone);
  *handle = fd;
  return 0;
}

uint16_t CreateFile(const char* name, FileHandle* handle, bool* made_new) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC;
  constexpr mode_t kMode = 0666;
  int fd = RetryInterrupted([&] { return FileSystemCalls.open(name, kFlags | O_EXCL, kMode); });
  *made_new = fd >= 0;
  if (fd < 0 && errno == EEXIST) {
    fd = RetryInterrupted([&] { return FileSystemCalls.open(name, kFlags, kMode); });
  }
  if (fd < 0) return LastError(Transfer::kNone);
  *handle = fd;
  return 0;
}

uint16_t LockFile(FileHandle handle, FileLock lock, bool wait) {
  if (BreakRaised()) return kBreakWhileLocking;
  const int fd = Descriptor(handle);
  const int operation = lock == FileLock::kShared ? LOCK_SH : LOCK_EX;
  if (RetryInterrupted([&] { return FileSystemCalls.flock(fd, operation | LOCK_NB); }) == 0) {
    return 0;
  }
  if (errno != EWOULDBLOCK) return LastError(Transfer::kNone);
  return wait ? WaitForLock(fd, operation) : kLockBusy;
}

uint16_t TruncateFile(FileHandle handle) {
  const int fd = Descriptor(handle);
  struct stat status;
  if (FileSystemCalls.fstat(fd, &status) != 0) return LastError(Transfer::kNone);
  if (S_ISREG(status.st_mode) &&
      RetryInterrupted([&] { return FileSystemCalls.ftruncate(fd, 0); }) != 0) {
    return LastError(Transfer::kWrite);
  }
  return 0;
}

uint16_t PositionFile(FileHandle handle, int64_t offset) {
  if (FileSystemCalls.lseek(Descriptor(handle), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return LastError(Transfer::kNone);
  }
  return 0;
}

uint16_t ReadFile(FileHandle handle, void* buffer, int length) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  const auto total = static_cast<size_t>(length);
  while (done < total) {
    const ssize_t got = RetryInterrupted(
        [&] { return FileSystemCalls.read(Descriptor(handle), bytes + done, total - done); });
    if (got < 0) return LastError(Transfer::kRead);
    if (got == 0) return kShortRead;
    done += static_cast<size_t>(got);
  }
  return 0;
}

uint16_t WriteFile(FileHandle handle, const void* buffer, int length) {
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  const auto total = static_cast<size_t>(length);
  uint16_t result = 0;
  HeldSignals held;
  HoldEndingSignals(&held);
  while (done < total) {
    const ssize_t put = RetryInterrupted(
        [&] { return FileSystemCalls.write(Descriptor(handle), bytes + done, total - done); });
    if (put <= 0) {
      result = put < 0 ? LastError(Transfer::kWrite) : kShortWrite;
      break;
    }
    done += static_cast<size_t>(put);
  }
  ReleaseEndingSignals(&held);
  return result;
}

uint16_t FlushFile(FileHandle handle, bool flush_directory) {
  const int fd = Descriptor(handle);
  struct stat status;
  if (FileSystemCalls.fstat(fd, &status) != 0) return LastError(Transfer::kNone);
  if (!S_ISREG(status.st_mode)) return 0;
  if (RetryInterrupted([&] { return FileSystemCalls.fdatasync(fd); }) != 0) {
    return LastError(Transfer::kWrite);
  }
  if (!flush_directory) return 0;
  const int directory = RetryInterrupted(
      [&] { return FileSystemCalls.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (directory < 0) return LastError(Transfer::kNone);
  const int synced = RetryInterrupted([&] { return FileSystemCalls.fsync(directory); });
  const int error = errno;
  FileSystemCalls.close(directory);
  if (synced != 0) return ErrorNumberFor(error, Transfer::kWrite);
  return 0;
}

uint16_t CloseFile(FileHandle handle) {
  // An interrupted close is neither retried nor reported: POSIX leaves the descriptor's state
  // unspecified after it, and Linux has released the descriptor already. Any other failure is.
  if (FileSystemCalls.close(Descriptor(handle)) != 0 && errno != EINTR) {
    return LastError(Transfer::kNone);
  }
  return 0;
}

// ---- For the companion commands

uint16_t FileErrorNumber(int error, FileTransfer transfer) {
  return ErrorNumberFor(error, transfer == FileTransfer::kRead    ? Transfer::kRead
                               : transfer == FileTransfer::kWrite ? Transfer::kWrite
                                                                  : Transfer::kNone);
}

uint16_t GetFileFacts(FileHandle handle, FileFacts* facts) {
  struct stat status;
  if (FileSystemCalls.fstat(Descriptor(handle), &status) != 0) return LastError(Transfer::kNone);
  facts->regular = S_ISREG(status.st_mode);
  facts->size = status.st_size;
  facts->modified = status.st_mtime;
  return 0;
}
