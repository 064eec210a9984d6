// kalvet with a file layer that fails one system call on purpose, for the tests; built with
// KALVET_FAULT_IMPORT, the same for kalvet-import, and with KALVET_FAULT_SYNC for kalvet-sync.
//
// KALVET_FAULT=CALL:N:ACTION acts at the N-th call (from 1) of CALL, one of open, fcntl, flock,
// fstat, ftruncate, lseek, read, write, fdatasync, fsync, close, unlink, fchmod, fchown, lstat,
// stat, rename or syncfs,
// or "any" for the N-th of all of them together. ACTION is
// - an errno name (EIO, ENOSPC, any name the system has) or number: the call fails with it;
// - "short": a read that transfers only half of what was asked, or a write that stops at the last
//   512-byte sector boundary of the file before its half (where a disk tears a write), and nothing
//   at all on the retry;
// - "torn": a write cut as "short" is, then the process is killed (SIGKILL), as a crash in the
//   middle of the write;
// - a signal name (SIGINT, SIGTERM, SIGKILL, ...): the process sends itself the signal just before
//   the call, which is then made as usual.
// A setting that says anything else ends the run with a message and exit status 2.
//
// KALVET_TRACE=FILE writes a line to FILE for each call made through the seam, before it is made:
// the call, its number among the calls of its name (the N of KALVET_FAULT), the file's name (a
// descriptor's as it was opened) and for an open its flags (r read only, w read and write, c
// create, x exclusive, n no link followed, d directory), for a write its offset, its length and its
// bytes in hexadecimal, for a truncation the length, for a rename the new name. Tests find the step
// of a change they mean from it, rather than counting calls by hand.
//
// KALVET_SLOW_READ_MS=N sleeps N milliseconds after every read, widening the window between the
// read and the write-back of a record, so that tests can show what the lock protects. It goes
// with KALVET_FAULT: the slowed calls are counted and can fail as any others.
//
// KALVET_COARSE_TIMES=1 gives the times of files in whole seconds, as a file system that keeps no
// finer times does.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/system_calls-posix.h"
#if defined(KALVET_FAULT_IMPORT)
#include "companion/import/import.h"
#elif defined(KALVET_FAULT_SYNC)
#include "companion/sync/sync.h"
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

// The trace of KALVET_TRACE: its descriptor, the calls of each name so far, the name each
// descriptor was opened by. The calls traced are those KALVET_FAULT may name.
int trace_fd = -1;
constexpr const char* kTracedCalls[] = {
    "open",  "fcntl", "flock",  "fstat",  "ftruncate", "lseek", "read", "write",  "fdatasync",
    "fsync", "close", "unlink", "fchmod", "fchown",    "lstat", "stat", "rename", "syncfs"};
int traced_counts[sizeof kTracedCalls / sizeof kTracedCalls[0]];
constexpr int kNamedDescriptors = 256;
char descriptor_names[kNamedDescriptors][256];

const char* NameOf(int fd) {
  return fd >= 0 && fd < kNamedDescriptors && descriptor_names[fd][0] != '\0' ? descriptor_names[fd]
                                                                              : "?";
}

void TraceLine(const char* call, const char* name, const char* detail, const void* bytes = nullptr,
               size_t length = 0) {
  if (trace_fd < 0) return;
  int count = 0;
  for (size_t i = 0; i < sizeof kTracedCalls / sizeof kTracedCalls[0]; ++i) {
    if (strcmp(kTracedCalls[i], call) == 0) count = ++traced_counts[i];
  }
  static char line[2 * 1024 * 1024];
  int used =
      snprintf(line, sizeof line, "%s %d %s%s%s", call, count, name, *detail ? " " : "", detail);
  if (bytes != nullptr) {
    line[used++] = ' ';
    static const char kHex[] = "0123456789abcdef";
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length && used + 3 < static_cast<int>(sizeof line); ++i) {
      line[used++] = kHex[b[i] >> 4];
      line[used++] = kHex[b[i] & 15];
    }
  }
  line[used++] = '\n';
  for (int done = 0; done < used;) {
    const ssize_t put = write(trace_fd, line + done, static_cast<size_t>(used - done));
    if (put <= 0) break;
    done += static_cast<int>(put);
  }
}

void TraceOnFile(const char* call, int fd, const char* detail = "") {
  TraceLine(call, NameOf(fd), detail);
}

int slow_read_ms = 0;

// Pauses for the milliseconds, if any, with errno as it was: the call's own result stands.
void Pause(int ms) {
  if (ms <= 0) return;
  const int error = errno;
  timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
  errno = error;
}

int FaultyOpen(const char* path, int flags, mode_t mode) {
  char letters[8];
  int n = 0;
  letters[n++] = (flags & O_ACCMODE) == O_RDONLY ? 'r' : 'w';
  if (flags & O_CREAT) letters[n++] = 'c';
  if (flags & O_EXCL) letters[n++] = 'x';
  if (flags & O_NOFOLLOW) letters[n++] = 'n';
  if (flags & O_DIRECTORY) letters[n++] = 'd';
  letters[n] = '\0';
  TraceLine("open", path, letters);
  if (Hit("open")) return errno = fault.value, -1;
  const int fd = real.open(path, flags, mode);
  if (fd >= 0 && fd < kNamedDescriptors) {
    snprintf(descriptor_names[fd], sizeof descriptor_names[fd], "%s", path);
  }
  return fd;
}
int FaultyFcntl(int fd, int command, int argument) {
  TraceOnFile("fcntl", fd);
  if (Hit("fcntl")) return errno = fault.value, -1;
  return real.fcntl(fd, command, argument);
}
int FaultyFlock(int fd, int operation) {
  TraceOnFile("flock", fd);
  if (Hit("flock")) return errno = fault.value, -1;
  return real.flock(fd, operation);
}
bool coarse_times = false;

// The status as the call gave it, its times in whole seconds where they are to be coarse.
int Coarse(int result, struct stat* status) {
  if (result == 0 && coarse_times) {
    status->st_atim.tv_nsec = 0;
    status->st_mtim.tv_nsec = 0;
    status->st_ctim.tv_nsec = 0;
  }
  return result;
}

int FaultyFstat(int fd, struct stat* status) {
  TraceOnFile("fstat", fd);
  if (Hit("fstat")) return errno = fault.value, -1;
  return Coarse(real.fstat(fd, status), status);
}
int FaultyFtruncate(int fd, off_t length) {
  char length_text[24];
  snprintf(length_text, sizeof length_text, "%lld", static_cast<long long>(length));
  TraceOnFile("ftruncate", fd, length_text);
  if (Hit("ftruncate")) return errno = fault.value, -1;
  return real.ftruncate(fd, length);
}
off_t FaultyLseek(int fd, off_t offset, int whence) {
  TraceOnFile("lseek", fd);
  if (Hit("lseek")) return errno = fault.value, -1;
  return real.lseek(fd, offset, whence);
}
// The chosen fault, if this call is the one, then the call as made (or cut short), then the pause
// of KALVET_SLOW_READ_MS after it.
ssize_t FaultyRead(int fd, void* buffer, size_t length) {
  ssize_t got;
  TraceOnFile("read", fd);
  if (Hit("read")) {
    if (fault.action == Action::kError) return errno = fault.value, -1;
    if (fault.shortened) return 0;
    fault.shortened = true;
    got = real.read(fd, buffer, length / 2);
  } else {
    got = real.read(fd, buffer, length);
  }
  Pause(slow_read_ms);
  return got;
}
// The part of a write that a tear leaves: up to the sector boundary of the file before its half.
size_t TornLength(int fd, size_t length) {
  constexpr off_t kSector = 512;
  const off_t at = real.lseek(fd, 0, SEEK_CUR);
  if (at < 0) return length / 2;
  const off_t boundary = (at + static_cast<off_t>(length / 2)) / kSector * kSector;
  return boundary > at && boundary < at + static_cast<off_t>(length)
             ? static_cast<size_t>(boundary - at)
             : length / 2;
}

// The same for a write.
ssize_t FaultyWrite(int fd, const void* buffer, size_t length) {
  ssize_t put;
  if (trace_fd >= 0) {
    char where[48];
    snprintf(where, sizeof where, "%lld %zu", static_cast<long long>(real.lseek(fd, 0, SEEK_CUR)),
             length);
    TraceLine("write", NameOf(fd), where, buffer, length);
  }
  if (Hit("write")) {
    if (fault.action == Action::kError) return errno = fault.value, -1;
    if (fault.action == Action::kTorn) {
      [[maybe_unused]] const ssize_t part = real.write(fd, buffer, TornLength(fd, length));
      raise(SIGKILL);
    }
    if (fault.shortened) return 0;
    fault.shortened = true;
    put = real.write(fd, buffer, TornLength(fd, length));
  } else {
    put = real.write(fd, buffer, length);
  }
  return put;
}
int FaultyFdatasync(int fd) {
  TraceOnFile("fdatasync", fd);
  if (Hit("fdatasync")) return errno = fault.value, -1;
  return real.fdatasync(fd);
}
int FaultyFsync(int fd) {
  TraceOnFile("fsync", fd);
  if (Hit("fsync")) return errno = fault.value, -1;
  return real.fsync(fd);
}
int FaultyUnlink(const char* path) {
  TraceLine("unlink", path, "");
  if (Hit("unlink")) return errno = fault.value, -1;
  return real.unlink(path);
}
int FaultyFchmod(int fd, mode_t mode) {
  TraceOnFile("fchmod", fd);
  if (Hit("fchmod")) return errno = fault.value, -1;
  return real.fchmod(fd, mode);
}
int FaultyFchown(int fd, uid_t owner, gid_t group) {
  TraceOnFile("fchown", fd);
  if (Hit("fchown")) return errno = fault.value, -1;
  return real.fchown(fd, owner, group);
}
int FaultyLstat(const char* path, struct stat* status) {
  TraceLine("lstat", path, "");
  if (Hit("lstat")) return errno = fault.value, -1;
  return Coarse(real.lstat(path, status), status);
}
int FaultyStat(const char* path, struct stat* status) {
  TraceLine("stat", path, "");
  if (Hit("stat")) return errno = fault.value, -1;
  return Coarse(real.stat(path, status), status);
}
int FaultyRename(const char* from, const char* to) {
  TraceLine("rename", from, to);
  if (Hit("rename")) return errno = fault.value, -1;
  return real.rename(from, to);
}
// A rename to a name that nothing has: traced and made to fail as a rename.
int FaultyRenameNew(const char* from, const char* to) {
  TraceLine("rename", from, to);
  if (Hit("rename")) return errno = fault.value, -1;
  return real.rename_new(from, to);
}
int FaultySyncfs(int fd) {
  TraceOnFile("syncfs", fd);
  if (Hit("syncfs")) return errno = fault.value, -1;
  return real.syncfs(fd);
}
int FaultyClose(int fd) {
  TraceOnFile("close", fd);
  if (fd >= 0 && fd < kNamedDescriptors) descriptor_names[fd][0] = '\0';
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
  const char* colon = strchr(setting, ':');
  const char* second = colon != nullptr ? strchr(colon + 1, ':') : nullptr;
  if (second == nullptr) RejectSetting(setting, "three fields are needed");
  const auto call_length = static_cast<size_t>(colon - setting);
  const auto named = [setting, call_length](const char* call) {
    return strlen(call) == call_length && strncmp(call, setting, call_length) == 0;
  };
  // A call the trace names, or all of them together.
  bool known_call = named("any");
  for (const char* call : kTracedCalls) known_call = known_call || named(call);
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
  FileSystemCalls = {FaultyOpen,    FaultyFcntl,  FaultyFlock,  FaultyFstat,     FaultyFtruncate,
                     FaultyLseek,   FaultyRead,   FaultyWrite,  FaultyFdatasync, FaultyFsync,
                     FaultyClose,   FaultyUnlink, FaultyFchmod, FaultyFchown,    FaultyLstat,
                     real.readlink, FaultyStat,   FaultyRename, FaultySyncfs,    FaultyRenameNew};
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* setting = getenv("KALVET_FAULT")) ArmFault(setting);
  if (const char* ms = getenv("KALVET_SLOW_READ_MS")) slow_read_ms = atoi(ms);
  if (const char* coarse = getenv("KALVET_COARSE_TIMES")) coarse_times = strcmp(coarse, "1") == 0;
  if (const char* path = getenv("KALVET_TRACE")) {
    // Above the standard descriptors, which the run fills first when they are closed.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    trace_fd = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 10);
    if (fd >= 0 && fd != trace_fd) close(fd);
    if (trace_fd < 0) {
      fprintf(stderr, "kalvet-fault: KALVET_TRACE=%s: %s\n", path, strerror(errno));
      exit(2);
    }
  }
  Arm();
#if defined(KALVET_FAULT_IMPORT)
  RunImport(argc, argv);
#elif defined(KALVET_FAULT_SYNC)
  RunSync(argc, argv);
#else
  RunKalvet(argc, argv);
#endif
}
