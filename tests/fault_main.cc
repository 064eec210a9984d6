// kalvet with a file layer that fails one system call on purpose, for the tests; built with
// KALVET_FAULT_IMPORT, the same for kalvet-import.
//
// KALVET_FAULT=CALL:N:ACTION acts at the N-th call (from 1) of CALL, one of open, fcntl, flock,
// fstat, ftruncate, lseek, read, write, fdatasync, fsync, close, unlink or fchmod, or "any" for the
// N-th of all of them together. ACTION is
// - an errno name (EIO, ENOSPC, any name the system has) or number: the call fails with it;
// - "short": a read or write that transfers only half of what was asked, and nothing at all on
//   the retry;
// - "torn": a write that transfers half of what was asked, then the process is killed (SIGKILL),
//   as a crash in the middle of the write;
// - a signal name (SIGINT, SIGTERM, SIGKILL, ...): the process sends itself the signal just before
//   the call, which is then made as usual.
// A setting that says anything else ends the run with a message and exit status 2.
//
// KALVET_SLOW_READ_MS=N sleeps N milliseconds after every read, widening the window between the
// read and the write-back of a record, so that tests can show what the lock protects;
// KALVET_SLOW_WRITE_MS=N after every write, so that a signal can arrive while the file is made.
// Either goes with KALVET_FAULT: the slowed calls are counted and can fail as any others.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "platform/system_calls-posix.h"
#ifdef KALVET_FAULT_IMPORT
#include "companion/import.h"
#else
#include "front/dispatch.h"
#endif

namespace {

enum class Action { kNone, kError, kShort, kTorn, kSignal };

struct Fault {
  char call[16];
  int nth;
  Action action;
  int value;  // the errno, or the signal
  int seen;
  bool shortened;
};
Fault fault;

// Acts at the chosen call: true when the call is to fail (or be cut short) instead of being made.
bool Hit(const char* call) {
  if (fault.action == Action::kNone) return false;
  if (strcmp(fault.call, "any") != 0 && strcmp(fault.call, call) != 0) return false;
  if (fault.action == Action::kShort && fault.shortened) return true;
  if (++fault.seen != fault.nth) return false;
  if (fault.action == Action::kSignal) {
    raise(fault.value);
    return false;
  }
  return true;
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
  if (Hit("open")) return errno = fault.value, -1;
  return real.open(path, flags, mode);
}
int FaultyFcntl(int fd, int command, int argument) {
  if (Hit("fcntl")) return errno = fault.value, -1;
  return real.fcntl(fd, command, argument);
}
int FaultyFlock(int fd, int operation) {
  if (Hit("flock")) return errno = fault.value, -1;
  return real.flock(fd, operation);
}
int FaultyFstat(int fd, struct stat* status) {
  if (Hit("fstat")) return errno = fault.value, -1;
  return real.fstat(fd, status);
}
int FaultyFtruncate(int fd, off_t length) {
  if (Hit("ftruncate")) return errno = fault.value, -1;
  return real.ftruncate(fd, length);
}
off_t FaultyLseek(int fd, off_t offset, int whence) {
  if (Hit("lseek")) return errno = fault.value, -1;
  return real.lseek(fd, offset, whence);
}
// The chosen fault, if this call is the one, then the call as made (or cut short), then the pause
// of KALVET_SLOW_READ_MS after it.
ssize_t FaultyRead(int fd, void* buffer, size_t length) {
  ssize_t got;
  if (Hit("read")) {
    if (fault.action == Action::kError) return errno = fault.value, -1;
    if (fault.shortened) return 0;
    fault.shortened = true;
    got = real.read(fd, buffer, length / 2);
  } else {
    got = real.read(fd, buffer, length);
  }
  if (slow_read_ms > 0) {
    const int error = errno;
    Pause(slow_read_ms);
    errno = error;
  }
  return got;
}
// The same for a write, with KALVET_SLOW_WRITE_MS.
ssize_t FaultyWrite(int fd, const void* buffer, size_t length) {
  ssize_t put;
  if (Hit("write")) {
    if (fault.action == Action::kError) return errno = fault.value, -1;
    if (fault.action == Action::kTorn) {
      [[maybe_unused]] const ssize_t half = real.write(fd, buffer, length / 2);
      raise(SIGKILL);
    }
    if (fault.shortened) return 0;
    fault.shortened = true;
    put = real.write(fd, buffer, length / 2);
  } else {
    put = real.write(fd, buffer, length);
  }
  if (slow_write_ms > 0) {
    const int error = errno;
    Pause(slow_write_ms);
    errno = error;
  }
  return put;
}
int FaultyFdatasync(int fd) {
  if (Hit("fdatasync")) return errno = fault.value, -1;
  return real.fdatasync(fd);
}
int FaultyFsync(int fd) {
  if (Hit("fsync")) return errno = fault.value, -1;
  return real.fsync(fd);
}
int FaultyUnlink(const char* path) {
  if (Hit("unlink")) return errno = fault.value, -1;
  return real.unlink(path);
}
int FaultyFchmod(int fd, mode_t mode) {
  if (Hit("fchmod")) return errno = fault.value, -1;
  return real.fchmod(fd, mode);
}
int FaultyClose(int fd) {
  if (Hit("close")) {
    real.close(fd);
    return errno = fault.value, -1;
  }
  return real.close(fd);
}

[[noreturn]] void RejectSetting(const char* setting, const char* what) {
  fprintf(stderr,
          "kalvet-fault: KALVET_FAULT=%s: %s; the form is CALL:N:ACTION, where ACTION is an errno "
          "name or number, \"short\", \"torn\" or a signal name\n",
          setting, what);
  exit(2);
}

// The errno of a name the system knows, or 0. strerrorname_np gives one name for each number, so
// the second names of a number are listed here.
int ErrnoNamed(const char* name) {
  static const struct {
    const char* name;
    int error;
  } kSecondNames[] = {
      {"EWOULDBLOCK", EWOULDBLOCK},
      {"ENOTSUP", ENOTSUP},
#ifdef EDEADLOCK
      {"EDEADLOCK", EDEADLOCK},
#endif
  };
  for (const auto& second : kSecondNames) {
    if (strcmp(second.name, name) == 0) return second.error;
  }
  for (int error = 1; error < 4096; ++error) {
    const char* known = strerrorname_np(error);
    if (known != nullptr && strcmp(known, name) == 0) return error;
  }
  return 0;
}

// The signal of a name such as SIGINT, or 0.
int SignalNamed(const char* name) {
  if (strncmp(name, "SIG", 3) != 0) return 0;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const char* known = sigabbrev_np(signal_number);
    if (known != nullptr && strcmp(known, name + 3) == 0) return signal_number;
  }
  return 0;
}

// A whole decimal number of at least 1, or 0.
int PositiveNumber(const char* text, const char* end) {
  if (text == end) return 0;
  long value = 0;
  for (const char* c = text; c != end; ++c) {
    if (*c < '0' || *c > '9' || value > 1000000) return 0;
    value = value * 10 + (*c - '0');
  }
  return static_cast<int>(value);
}

void ArmFault(const char* setting) {
  static constexpr const char* kCalls[] = {"open",  "fcntl",  "flock",  "fstat",     "ftruncate",
                                           "lseek", "read",   "write",  "fdatasync", "fsync",
                                           "close", "unlink", "fchmod", "any"};
  const char* colon = strchr(setting, ':');
  const char* second = colon != nullptr ? strchr(colon + 1, ':') : nullptr;
  if (second == nullptr) RejectSetting(setting, "three fields are needed");
  const auto call_length = static_cast<size_t>(colon - setting);
  bool known_call = false;
  for (const char* call : kCalls) {
    known_call =
        known_call || (strlen(call) == call_length && strncmp(call, setting, call_length) == 0);
  }
  if (!known_call) RejectSetting(setting, "no such call");
  memcpy(fault.call, setting, call_length);
  fault.nth = PositiveNumber(colon + 1, second);
  if (fault.nth == 0) RejectSetting(setting, "N must be a number from 1");
  const char* action = second + 1;
  if (strcmp(action, "torn") == 0) {
    if (strcmp(fault.call, "write") != 0) RejectSetting(setting, "only a write can be torn");
    fault.action = Action::kTorn;
  } else if (strcmp(action, "short") == 0) {
    if (strcmp(fault.call, "read") != 0 && strcmp(fault.call, "write") != 0) {
      RejectSetting(setting, "only a read or a write can be short");
    }
    fault.action = Action::kShort;
  } else if ((fault.value = ErrnoNamed(action)) != 0 ||
             (fault.value = PositiveNumber(action, action + strlen(action))) != 0) {
    fault.action = Action::kError;
  } else if ((fault.value = SignalNamed(action)) != 0) {
    fault.action = Action::kSignal;
  } else {
    RejectSetting(setting, "unknown action");
  }
}

void Arm() {
  real = FileSystemCalls;
  FileSystemCalls = {FaultyOpen,  FaultyFcntl,  FaultyFlock, FaultyFstat,     FaultyFtruncate,
                     FaultyLseek, FaultyRead,   FaultyWrite, FaultyFdatasync, FaultyFsync,
                     FaultyClose, FaultyUnlink, FaultyFchmod};
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* setting = getenv("KALVET_FAULT")) ArmFault(setting);
  if (const char* ms = getenv("KALVET_SLOW_READ_MS")) slow_read_ms = atoi(ms);
  if (const char* ms = getenv("KALVET_SLOW_WRITE_MS")) slow_write_ms = atoi(ms);
  Arm();
#ifdef KALVET_FAULT_IMPORT
  RunImport(argc, argv);
#else
  RunKalvet(argc, argv);
#endif
}
