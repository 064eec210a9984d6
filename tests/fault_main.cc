// kalvet with a file layer that fails one system call on purpose, for the tests.
//
// KALVET_FAULT=CALL:N:ERROR makes the N-th call (from 1) of CALL fail with ERROR, where CALL is
// open, flock, fstat, ftruncate, lseek, read, write, fdatasync, fsync or close, and ERROR is an
// errno name (EIO, ENOSPC, ...) or "short": a read or write that transfers only half of what was
// asked, and nothing at all on the retry.
//
// KALVET_SLOW_READ_MS=N sleeps N milliseconds after every read, widening the window between the
// read and the write-back of a record, so that tests can show what the lock protects;
// KALVET_SLOW_WRITE_MS=N after every write, so that a signal can arrive while the file is made.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "front/dispatch.h"
#include "platform/system_calls-posix.h"

namespace {

struct Fault {
  char call[16];
  int nth;
  int error;  // 0: short transfer
  int seen;
  bool shortened;
};
Fault fault;

struct ErrnoName {
  const char* name;
  int value;
};
constexpr ErrnoName kErrnoNames[] = {
    {"ENOENT", ENOENT}, {"ENOTDIR", ENOTDIR}, {"ELOOP", ELOOP},   {"ENAMETOOLONG", ENAMETOOLONG},
    {"EMFILE", EMFILE}, {"ENFILE", ENFILE},   {"EACCES", EACCES}, {"EPERM", EPERM},
    {"EISDIR", EISDIR}, {"EBADF", EBADF},     {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},
    {"EFBIG", EFBIG},   {"EROFS", EROFS},     {"ENXIO", ENXIO},   {"ENODEV", ENODEV},
    {"EIO", EIO},       {"EINVAL", EINVAL},   {"ENOLCK", ENOLCK}, {"EINTR", EINTR},
};

bool Hit(const char* call) {
  if (strcmp(fault.call, call) != 0) return false;
  return ++fault.seen == fault.nth || (fault.error == 0 && fault.shortened);
}

SystemCalls real;
int slow_read_ms = 0;
int slow_write_ms = 0;

void Pause(int ms) {
  timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

int FaultyOpen(const char* path, int flags, mode_t mode) {
  if (Hit("open")) return errno = fault.error, -1;
  return real.open(path, flags, mode);
}
int FaultyFlock(int fd, int operation) {
  if (Hit("flock")) return errno = fault.error, -1;
  return real.flock(fd, operation);
}
int FaultyFstat(int fd, struct stat* status) {
  if (Hit("fstat")) return errno = fault.error, -1;
  return real.fstat(fd, status);
}
int FaultyFtruncate(int fd, off_t length) {
  if (Hit("ftruncate")) return errno = fault.error, -1;
  return real.ftruncate(fd, length);
}
off_t FaultyLseek(int fd, off_t offset, int whence) {
  if (Hit("lseek")) return errno = fault.error, -1;
  return real.lseek(fd, offset, whence);
}
ssize_t FaultyRead(int fd, void* buffer, size_t length) {
  if (slow_read_ms > 0) {
    const ssize_t got = real.read(fd, buffer, length);
    Pause(slow_read_ms);
    return got;
  }
  if (Hit("read")) {
    if (fault.error != 0) return errno = fault.error, -1;
    if (fault.shortened) return 0;
    fault.shortened = true;
    return real.read(fd, buffer, length / 2);
  }
  return real.read(fd, buffer, length);
}
ssize_t FaultyWrite(int fd, const void* buffer, size_t length) {
  if (slow_write_ms > 0) {
    const ssize_t put = real.write(fd, buffer, length);
    Pause(slow_write_ms);
    return put;
  }
  if (Hit("write")) {
    if (fault.error != 0) return errno = fault.error, -1;
    if (fault.shortened) return 0;
    fault.shortened = true;
    return real.write(fd, buffer, length / 2);
  }
  return real.write(fd, buffer, length);
}
int FaultyFdatasync(int fd) {
  if (Hit("fdatasync")) return errno = fault.error, -1;
  return real.fdatasync(fd);
}
int FaultyFsync(int fd) {
  if (Hit("fsync")) return errno = fault.error, -1;
  return real.fsync(fd);
}
int FaultyClose(int fd) {
  if (Hit("close")) {
    real.close(fd);
    return errno = fault.error, -1;
  }
  return real.close(fd);
}

void ArmFault(const char* setting) {
  const char* colon = strchr(setting, ':');
  if (colon == nullptr || static_cast<size_t>(colon - setting) >= sizeof fault.call) return;
  memcpy(fault.call, setting, static_cast<size_t>(colon - setting));
  fault.nth = atoi(colon + 1);
  const char* name = strchr(colon + 1, ':');
  if (name == nullptr) return;
  ++name;
  fault.error = -1;
  if (strcmp(name, "short") == 0) fault.error = 0;
  for (const ErrnoName& known : kErrnoNames) {
    if (strcmp(name, known.name) == 0) fault.error = known.value;
  }
  if (fault.error < 0) fault.error = atoi(name);
}

void Arm() {
  real = FileSystemCalls;
  FileSystemCalls = {FaultyOpen, FaultyFlock, FaultyFstat,     FaultyFtruncate, FaultyLseek,
                     FaultyRead, FaultyWrite, FaultyFdatasync, FaultyFsync,     FaultyClose};
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* setting = getenv("KALVET_FAULT")) ArmFault(setting);
  if (const char* ms = getenv("KALVET_SLOW_READ_MS")) slow_read_ms = atoi(ms);
  if (const char* ms = getenv("KALVET_SLOW_WRITE_MS")) slow_write_ms = atoi(ms);
  Arm();
  RunKalvet(argc, argv);
}
