// The console, the keyboard, the break key and the end of a run on a POSIX terminal.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/charset-posix.h"
#include "platform/cp932.h"
#include "platform/key_decoder-posix.h"
#include "platform/posix_io-posix.h"
#include "platform/terminal.h"

namespace {

// The console and the keyboard: the controlling terminal when there is one, else standard error
// and standard input.
int console_fd = STDERR_FILENO;
int keyboard_fd = STDIN_FILENO;
bool keyboard_is_terminal = false;

// The user's terminal settings, and whether the program's key mode is in force over them. Signal
// handlers read both, so they are set before the handlers can see them.
struct termios user_settings;
volatile sig_atomic_t key_mode_applied = 0;

volatile sig_atomic_t break_flag = 0;
// A pipe the SIGINT handler writes to, so that a wait for a key wakes at once; made on first wait.
volatile sig_atomic_t wake_write_fd = -1;
int wake_read_fd = -1;

// Raised when the run ends: from then on the user's settings stay, whatever signal comes.
volatile sig_atomic_t run_ending = 0;

// The console output kept back while the console is held; a statement that does not fit writes
// what is kept first.
bool console_held = false;
char held[8192];
size_t held_length = 0;

void PutOnConsole(const char* bytes, size_t size) {
  if (!console_held) {
    WriteAll(console_fd, bytes, size);
    return;
  }
  if (size > sizeof held - held_length) {
    WriteAll(console_fd, held, held_length);
    held_length = 0;
    if (size > sizeof held) {
      WriteAll(console_fd, bytes, size);
      return;
    }
  }
  memcpy(held + held_length, bytes, size);
  held_length += size;
}

bool InForeground() {
  return tcgetpgrp(keyboard_fd) == getpgrp();
}

void ApplyKeyMode() {
  if (!keyboard_is_terminal || run_ending || !InForeground()) return;
  struct termios mode = user_settings;
  // Bytes as typed, one at a time, no echo (the terminal's own "^C" echo included); CR stays 13.
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  mode.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(keyboard_fd, TCSANOW, &mode) == 0) key_mode_applied = 1;
}

void PutBackUserSettings() {
  if (key_mode_applied) {
    tcsetattr(keyboard_fd, TCSANOW, &user_settings);
    key_mode_applied = 0;
  }
}

void OnBreak(int) {
  break_flag = 1;
  const int saved = errno;
  if (wake_write_fd >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(wake_write_fd, "", 1);
  }
  errno = saved;
}

// Takes the signal's default action now, from inside its own handler.
void RaiseWithDefaultAction(int signal_number) {
  signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
}

// SIGTERM, SIGHUP and SIGQUIT end the run at once with the system's usual status, the terminal
// put back first.
void OnEndingSignal(int signal_number) {
  PutBackUserSettings();
  RaiseWithDefaultAction(signal_number);
}

void InstallHandler(int signal_number, void (*handler)(int));

// Ctrl-Z: the user's settings while suspended, the key mode again on resumption.
void OnSuspend(int) {
  const int saved = errno;
  PutBackUserSettings();
  RaiseWithDefaultAction(SIGTSTP);
  // Stopped here until SIGCONT.
  InstallHandler(SIGTSTP, OnSuspend);
  errno = saved;
}

// Also reached when a job resumed in the background is later brought to the foreground.
void OnResume(int) {
  const int saved = errno;
  if (!key_mode_applied) ApplyKeyMode();
  errno = saved;
}

// A signal that the caller started the program with ignored (nohup, a background job without
// job control) stays ignored.
bool Ignored(int signal_number) {
  struct sigaction current;
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void InstallHandler(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a break must end a blocking wait (a lock, a key) at once.
  action.sa_flags = 0;
  sigaction(signal_number, &action, nullptr);
}

// ---- Keyboard

void MakeWakePipe() {
  if (wake_read_fd >= 0) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  for (int fd : fds) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  wake_read_fd = fds[0];
  wake_write_fd = fds[1];
}

// One raw byte from the keyboard. Waits at most timeout milliseconds (forever when negative); a
// byte already there is taken without looking at the break flag.
int ReadRawByte(int timeout, bool watch_break) {
  for (;;) {
    struct pollfd fds[2] = {{keyboard_fd, POLLIN, 0}, {wake_read_fd, POLLIN, 0}};
    const nfds_t count = wake_read_fd >= 0 ? 2 : 1;
    int ready = poll(fds, count, 0);
    if (ready == 0) {
      if (watch_break && break_flag) return kBreakWhileWaiting;
      ready = poll(fds, count, timeout);
      if (ready == 0) return kNoByte;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      return kEndOfInput;
    }
    if (count == 2 && (fds[1].revents & POLLIN)) {
      char drain[16];
      while (read(wake_read_fd, drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents != 0) {
      unsigned char byte;
      const ssize_t got = read(keyboard_fd, &byte, 1);
      if (got == 1) return byte;
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return kEndOfInput;  // end of file, or a hung-up terminal
    }
  }
}

}  // namespace

void StartPlatform() {
  FillClosedStandardDescriptors();
  IgnoreBrokenPipes();
  if (!Ignored(SIGINT)) InstallHandler(SIGINT, OnBreak);
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal >= 0) {
    console_fd = terminal;
    keyboard_fd = terminal;
  }
  // tcgetattr answers whether the keyboard is a terminal and keeps the user's settings at once.
  keyboard_is_terminal = tcgetattr(keyboard_fd, &user_settings) == 0;
  if (keyboard_is_terminal) {
    for (const int signal_number : kEndingSignals) {
      if (!Ignored(signal_number)) InstallHandler(signal_number, OnEndingSignal);
    }
    if (!Ignored(SIGTSTP)) InstallHandler(SIGTSTP, OnSuspend);
    InstallHandler(SIGCONT, OnResume);
    ApplyKeyMode();
  }
}

void RestoreTerminal() {
  // Suspension and resumption must not put the key mode back once the run is ending.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  run_ending = 1;
  PutBackUserSettings();
}

void WriteStandardOutput(const char* bytes, int length) {
  ReleaseConsole();
  WriteAll(STDOUT_FILENO, bytes, static_cast<size_t>(length));
}

void EndProcess(int status) {
  ReleaseConsole();
  _exit(status);
}

bool BreakRaised() {
  return break_flag != 0;
}
void LowerBreak() {
  break_flag = 0;
}

void ShowOnConsole(const char* bytes, int length, NoteSpan note) {
  const auto size = static_cast<size_t>(length);
  const auto note_start = static_cast<size_t>(note.start);
  const auto note_end = note_start + static_cast<size_t>(note.length);
  // ASCII with no control byte in the note goes out as it is, without the character set being
  // looked up. Speed: printable ASCII, most of every statement, takes one test a byte first: 2.8%
  // of a list of ASCII notes, 0.8% of one of Japanese notes.
  size_t i = 0;
  while (i < size && static_cast<unsigned char>(bytes[i] - 0x20) < 0x5F) ++i;
  while (i < size && static_cast<unsigned char>(bytes[i]) < 0x80 &&
         !IsNoteControl(bytes, i, note_start, note_end)) {
    ++i;
  }
  if (i == size) {
    PutOnConsole(bytes, size);
    return;
  }
  // The rest is converted, or its note's control bytes masked for a Shift_JIS terminal, in pieces
  // that end on a character boundary, so that a pair is never split: a statement is one piece.
  // The ASCII before it is the same in every set.
  constexpr size_t kPiece = 256;
  char out[3 * (kPiece + 2)];
  size_t start = 0;
  while (start < size) {
    const size_t end = size - start <= kPiece ? size : Cp932PieceEnd(bytes, start, size, kPiece);
    size_t written = 0;
    if (start == 0) {
      const size_t same = i < end ? i : end;
      memcpy(out, bytes, same);
      written = same + Cp932ToTerminal(bytes, same, end, note_start, note_end, out + same);
    } else {
      written = Cp932ToTerminal(bytes, start, end, note_start, note_end, out);
    }
    PutOnConsole(out, written);
    start = end;
  }
}

void HoldConsole() {
  console_held = true;
}

void ReleaseConsole() {
  if (!console_held) return;
  console_held = false;
  WriteAll(console_fd, held, held_length);
  held_length = 0;
}

int WaitKeyByte() {
  MakeWakePipe();
  return NextKeyByte(ReadRawByte);
}

void FlushKeyboard() {
  ForgetKeyBytes();
  if (keyboard_is_terminal) tcflush(keyboard_fd, TCIFLUSH);
}

void HoldEndingSignals() {
  BlockEndingSignals();
}

void ReleaseEndingSignals() {
  UnblockEndingSignals();
}
