// The data file on POSIX: one open file per run, 1280-byte transfers, flock locking and fdatasync
// durability; every failing call mapped to the original machine's error numbers.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/error_numbers-posix.h"
#include "platform/file.h"
#include "platform/posix_io-posix.h"
#include "platform/system_calls-posix.h"
#include "platform/terminal.h"

namespace {

constexpr uint16_t kShortRead = 100;
constexpr uint16_t kShortWrite = 101;

}  // namespace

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

namespace {

uint16_t LastError(Transfer transfer) {
  return ErrorNumberFor(errno, transfer);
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

int Descriptor(FileHandle handle) {
  return static_cast<int>(handle);
}

}  // namespace

uint16_t OpenExistingFile(const char* name, FileAccess access, FileHandle* handle) {
  // Without O_NONBLOCK the open of a FIFO for reading only would wait for a writer. The flag is
  // cleared at once, so that the transfers behave as on any file.
  const int flags = (access == FileAccess::kReadOnly ? O_RDONLY : O_RDWR) | O_NOCTTY | O_CLOEXEC;
  const int fd =
      RetryInterrupted([&] { return FileSystemCalls.open(name, flags | O_NONBLOCK, 0); });
  if (fd < 0) return LastError(Transfer::kNone);
  uint16_t result = 0;
  struct stat status;
  // The status flags of the open without O_NONBLOCK; F_SETFL ignores the access mode in them.
  if (FileSystemCalls.fcntl(fd, F_SETFL, flags) != 0) {
    result = LastError(Transfer::kNone);
  } else if (access == FileAccess::kReadOnly) {
    // A directory opens for reading, but it is no data file: access denied, as the open for
    // reading and writing finds it.
    if (FileSystemCalls.fstat(fd, &status) != 0) {
      result = LastError(Transfer::kNone);
    } else if (S_ISDIR(status.st_mode)) {
      result = ErrorNumberFor(EISDIR, Transfer::kNone);
    }
  }
  if (result != 0) {
    FileSystemCalls.close(fd);
    return result;
  }
  *handle = fd;
  return 0;
}

bool OpenIfThere(const char* name, FileHandle* handle) {
  const int fd = FileSystemCalls.open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  *handle = fd;
  return true;
}

bool OpenIfThereUnfollowed(const char* name, FileAccess access, FileHandle* handle) {
  const int mode = access == FileAccess::kReadOnly ? O_RDONLY : O_RDWR;
  const int fd =
      FileSystemCalls.open(name, mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  *handle = fd;
  return true;
}

uint16_t OpenOrCreateFile(const char* name, FileHandle* handle) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC;
  const int fd = RetryInterrupted([&] { return FileSystemCalls.open(name, kFlags, 0666); });
  if (fd < 0) return LastError(Transfer::kNone);
  *handle = fd;
  return 0;
}

uint16_t TakeFileLock(FileHandle handle, FileLock lock, bool wait) {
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

uint16_t ReadFileBytes(FileHandle handle, void* buffer, int length) {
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

uint16_t WriteFileBytes(FileHandle handle, const void* buffer, int length) {
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  const auto total = static_cast<size_t>(length);
  uint16_t result = 0;
  BlockEndingSignals();
  while (done < total) {
    const ssize_t put = RetryInterrupted(
        [&] { return FileSystemCalls.write(Descriptor(handle), bytes + done, total - done); });
    if (put <= 0) {
      result = put < 0 ? LastError(Transfer::kWrite) : kShortWrite;
      break;
    }
    done += static_cast<size_t>(put);
  }
  UnblockEndingSignals();
  return result;
}

uint16_t FlushFile(FileHandle handle) {
  const int fd = Descriptor(handle);
  struct stat status;
  if (FileSystemCalls.fstat(fd, &status) != 0) return LastError(Transfer::kNone);
  if (!S_ISREG(status.st_mode)) return 0;
  if (RetryInterrupted([&] { return FileSystemCalls.fdatasync(fd); }) != 0) {
    return LastError(Transfer::kWrite);
  }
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

namespace {

void StatusFrom(const struct stat& info, FileStatus* status) {
  status->device = static_cast<uint64_t>(info.st_dev);
  status->inode = static_cast<uint64_t>(info.st_ino);
  status->size = static_cast<int64_t>(info.st_size);
  status->modified = static_cast<int64_t>(info.st_mtime);
  TimesOf(info, &status->modified_ns, &status->changed_ns);
  status->permissions = static_cast<uint32_t>(info.st_mode & 0666);
  status->owner = static_cast<uint32_t>(info.st_uid);
  status->group = static_cast<uint32_t>(info.st_gid);
  status->links = static_cast<uint32_t>(info.st_nlink);
  status->regular = S_ISREG(info.st_mode);
}

}  // namespace

uint16_t StatusOfFile(FileHandle handle, FileStatus* status) {
  struct stat info;
  if (FileSystemCalls.fstat(Descriptor(handle), &info) != 0) return LastError(Transfer::kNone);
  StatusFrom(info, status);
  return 0;
}

int64_t BirthOfFile(FileHandle handle) {
  constexpr int64_t kBillion = 1000000000;
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx info;
  if (statx(Descriptor(handle), "", AT_EMPTY_PATH, STATX_BTIME, &info) != 0 ||
      (info.stx_mask & STATX_BTIME) == 0) {
    return 0;
  }
  return int64_t{info.stx_btime.tv_sec} * kBillion + info.stx_btime.tv_nsec;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__)
  struct stat info;
  if (fstat(Descriptor(handle), &info) != 0) return 0;
  return int64_t{info.st_birthtimespec.tv_sec} * kBillion + info.st_birthtimespec.tv_nsec;
#else
  static_cast<void>(handle);
  static_cast<void>(kBillion);
  return 0;
#endif
}

uint16_t StatusOfName(const char* name, FileStatus* status) {
  struct stat info;
  if (FileSystemCalls.lstat(name, &info) != 0) return LastError(Transfer::kNone);
  StatusFrom(info, status);
  return 0;
}

uint16_t CreateNewFile(const char* name, uint32_t permissions, FileHandle* handle) {
  const int fd = RetryInterrupted([&] {
    return FileSystemCalls.open(name, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                                static_cast<mode_t>(permissions & 0666));
  });
  if (fd < 0) return LastError(Transfer::kNone);
  // The bits exactly, whatever the umask: whoever may read the book may read its journal.
  if (FileSystemCalls.fchmod(fd, static_cast<mode_t>(permissions & 0666)) != 0) {
    const uint16_t error = LastError(Transfer::kNone);
    FileSystemCalls.close(fd);
    FileSystemCalls.unlink(name);
    return error;
  }
  *handle = fd;
  return 0;
}

uint16_t GiveFileGroup(FileHandle handle, uint32_t group) {
  if (FileSystemCalls.fchown(Descriptor(handle), static_cast<uid_t>(-1),
                             static_cast<gid_t>(group)) != 0) {
    return LastError(Transfer::kNone);
  }
  return 0;
}

uint16_t RemoveFile(const char* name) {
  if (RetryInterrupted([&] { return FileSystemCalls.unlink(name); }) != 0) {
    return LastError(Transfer::kNone);
  }
  return 0;
}

uint16_t FlushDirectoryOf(const char* name) {
  // The directory part of the name, or the current directory.
  char directory[4096] = ".";
  const char* slash = strrchr(name, '/');
  if (slash != nullptr) {
    const size_t length = slash == name ? 1 : static_cast<size_t>(slash - name);
    if (length >= sizeof directory) return ErrorNumberFor(ENAMETOOLONG, Transfer::kNone);
    memcpy(directory, name, length);
    directory[length] = '\0';
  }
  const int fd = RetryInterrupted(
      [&] { return FileSystemCalls.open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (fd < 0) return LastError(Transfer::kNone);
  const int synced = RetryInterrupted([&] { return FileSystemCalls.fsync(fd); });
  const int error = errno;
  FileSystemCalls.close(fd);
  if (synced != 0) return ErrorNumberFor(error, Transfer::kWrite);
  return 0;
}

uint16_t RealFileName(const char* name, char* real, int capacity) {
  int length = 0;
  while (name[length] != '\0') {
    if (length + 1 >= capacity) return ErrorNumberFor(ENAMETOOLONG, Transfer::kNone);
    real[length] = name[length];
    ++length;
  }
  real[length] = '\0';
  // Only a symbolic link refuses an open that does not follow one. Speed: an open rather than
  // lstat where functions are bound lazily (a plain build), since every run asks and open is
  // bound anyway: 0.4% of a list. Bound at start-up (the package, the static build), the two
  // cost the same.
  const int fd = RetryInterrupted([&] {
    return FileSystemCalls.open(real, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  });
  if (fd >= 0) {
    FileSystemCalls.close(fd);
    return 0;
  }
  if (errno != ELOOP) return 0;
  // Each link's target replaces the name, a relative one beside the link, until a name is no link.
  for (int links = 0; links < 40; ++links) {
    char target[PATH_MAX];
    const ssize_t got = FileSystemCalls.readlink(real, target, sizeof target);
    if (got < 0) return errno == EINVAL ? 0 : LastError(Transfer::kNone);
    const auto target_length = static_cast<int>(got);
    int keep = 0;  // the link's directory, with its slash
    if (target[0] != '/') {
      for (int i = 0; i < length; ++i) {
        if (real[i] == '/') keep = i + 1;
      }
    }
    if (keep + target_length + 1 > capacity || target_length >= static_cast<int>(sizeof target)) {
      return ErrorNumberFor(ENAMETOOLONG, Transfer::kNone);
    }
    memcpy(real + keep, target, static_cast<size_t>(target_length));
    length = keep + target_length;
    real[length] = '\0';
  }
  return ErrorNumberFor(ELOOP, Transfer::kNone);
}

uint16_t RenameFile(const char* from, const char* to, FileHandle*) {
  if (RetryInterrupted([&] { return FileSystemCalls.rename(from, to); }) != 0) {
    return LastError(Transfer::kNone);
  }
  return 0;
}

uint16_t RenameToNewName(const char* from, const char* to, bool* taken) {
  *taken = false;
  if (RetryInterrupted([&] { return FileSystemCalls.rename_new(from, to); }) == 0) return 0;
  *taken = errno == EEXIST;
  return *taken ? 0 : LastError(Transfer::kNone);
}

uint16_t GiveFileOwner(FileHandle handle, uint32_t owner, uint32_t group) {
  const int fd = Descriptor(handle);
  if (FileSystemCalls.fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0) {
    return 0;
  }
  return GiveFileGroup(handle, group);
}

uint16_t NameLeadsTo(const char* name, FileHandle handle, bool* leads) {
  struct stat held;
  struct stat named;
  *leads = false;
  if (FileSystemCalls.fstat(Descriptor(handle), &held) != 0) return LastError(Transfer::kNone);
  if (FileSystemCalls.stat(name, &named) != 0) {
    return errno == ENOENT ? 0 : LastError(Transfer::kNone);
  }
  *leads = named.st_dev == held.st_dev && named.st_ino == held.st_ino;
  return 0;
}

namespace {

// Whether the link, in its directory, may be followed by the effective user under the rule of
// protected links.
bool LinkMayBeFollowed(const char* link, const struct stat& link_status) {
  char directory[PATH_MAX] = ".";
  const char* slash = strrchr(link, '/');
  if (slash != nullptr) {
    const size_t length = slash == link ? 1 : static_cast<size_t>(slash - link);
    if (length >= sizeof directory) return false;
    memcpy(directory, link, length);
    directory[length] = '\0';
  }
  struct stat folder;
  if (FileSystemCalls.stat(directory, &folder) != 0) return false;
  const bool guarded = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !guarded || link_status.st_uid == geteuid() || link_status.st_uid == folder.st_uid;
}

}  // namespace

uint16_t FollowableLinks(const char* name) {
  char link[PATH_MAX];
  const size_t length = strlen(name);
  if (length >= sizeof link) return ErrorNumberFor(ENAMETOOLONG, Transfer::kNone);
  memcpy(link, name, length + 1);
  for (int links = 0; links < 40; ++links) {
    struct stat status;
    if (FileSystemCalls.lstat(link, &status) != 0 || !S_ISLNK(status.st_mode)) return 0;
    if (!LinkMayBeFollowed(link, status)) return ErrorNumberFor(EACCES, Transfer::kNone);
    char target[PATH_MAX];
    const ssize_t got = FileSystemCalls.readlink(link, target, sizeof target - 1);
    if (got < 0) return 0;  // the open that follows says why
    target[got] = '\0';
    // A relative target lies beside the link.
    size_t keep = 0;
    if (target[0] != '/') {
      const char* slash = strrchr(link, '/');
      keep = slash == nullptr ? 0 : static_cast<size_t>(slash - link) + 1;
    }
    if (keep + static_cast<size_t>(got) + 1 > sizeof link) {
      return ErrorNumberFor(ENAMETOOLONG, Transfer::kNone);
    }
    memcpy(link + keep, target, static_cast<size_t>(got) + 1);
  }
  return 0;
}
