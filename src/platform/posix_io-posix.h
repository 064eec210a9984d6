// What the POSIX files share: the standard descriptors filled at the start of a run, calls made
// again after a signal, whole writes, and the signals that end a run.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

// SIGTERM, SIGHUP and SIGQUIT: they end a run, and are held back while a record is written.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

// The holds of the ending signals (HoldEndingSignals), here so that a record write takes its hold
// without a call: the number of holds, and the mask to put back when the last one is released.
inline int ending_signal_holds = 0;
inline sigset_t mask_before_holds;

inline void BlockEndingSignals() {
  if (ending_signal_holds++ > 0) return;
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  sigprocmask(SIG_BLOCK, &set, &mask_before_holds);
}

inline void UnblockEndingSignals() {
  if (ending_signal_holds == 0 || --ending_signal_holds > 0) return;
  sigprocmask(SIG_SETMASK, &mask_before_holds, nullptr);
}

// Makes the call again for as long as a signal interrupts it.
template <typename Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Opens /dev/null on each of the descriptors 0 to 2 that the process was started without, so that
// no file the run opens can take one of them: a console statement, an error line or a key read
// would reach that file. It must come before anything else is opened. Going up from 0, the
// descriptors below a closed one are open by then, so open gives it that very number. Returns the
// descriptors that were closed, descriptor fd as bit 1 << fd.
inline int FillClosedStandardDescriptors() {
  int closed = 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      closed |= 1 << fd;
      open("/dev/null", O_RDWR);
    }
  }
  return closed;
}

// Ignores SIGPIPE, so that a write to a closed pipe fails with EPIPE instead of ending the run.
inline void IgnoreBrokenPipes() {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

// Writes all the bytes, continuing partial writes; a write that fails (a hung-up terminal, a
// closed pipe) ends it, since nothing can be done about it.
inline void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t put = RetryInterrupted([&] { return write(fd, bytes, length); });
    if (put <= 0) return;
    bytes += put;
    length -= static_cast<size_t>(put);
  }
}

// The times of a status in nanoseconds since 1970: of the last change of the bytes, and of the
// status or the bytes.
inline void TimesOf(const struct stat& info, int64_t* modified_ns, int64_t* changed_ns) {
#if defined(__APPLE__)
  const timespec &modified = info.st_mtimespec, &changed = info.st_ctimespec;
#else
  const timespec &modified = info.st_mtim, &changed = info.st_ctim;
#endif
  *modified_ns = static_cast<int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec;
  *changed_ns = static_cast<int64_t>(changed.tv_sec) * 1000000000 + changed.tv_nsec;
}
