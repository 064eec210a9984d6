// The middle process and the program of a harness run (see pty_harness.cc for the three
// processes): forked from the harness, they make only system calls on what PrepareLaunch made.
#include "pty_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "test_files.h"

// Launches a program so that another process can follow its start, stops and end. PrepareLaunch
// does all the allocating before the fork, because another thread could hold the allocator's lock
// at that moment and the child would wait for it forever. RunMiddle then takes the terminal, forks
// RunProgram, learns over a close-on-exec pipe whether exec worked, and turns each waitpid result
// into a message on report_write. AsleepInPoll stands apart from this path and judges a process by
// its /proc entries.
extern char** environ;

namespace kalvet_test::harness_internal {

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

namespace {

void WriteMessage(int fd, char kind, int32_t value) {
  const MiddleMessage message{kind, value};
  while (write(fd, &message, sizeof message) < 0 && errno == EINTR) {
  }
}

// Follows the shell's convention: exit(3) gives 3, death by SIGTERM (15) gives 143.
int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

Launch PrepareLaunch(const RunOptions& options) {
  Launch launch;
  // As root, another user or no capability: setpriv, the user's ids first, then the capabilities.
  if ((!options.user.empty() || options.without_capabilities) && geteuid() == 0) {
    auto& argv = launch.argv_storage;
    if (!options.user_database.empty()) {
      // The bind mounts need root, so they come before setpriv drops it. Private propagation keeps
      // them out of the system's own /etc. In the script $1 is user_database; after the shift,
      // "$@" is the setpriv command line appended below.
      argv.insert(argv.end(),
                  {FindInPath("unshare").value_or("unshare"), "--mount", "--propagation", "private",
                   "--", "/bin/sh", "-c",
                   "mount --bind \"$1/passwd\" /etc/passwd && mount --bind \"$1/group\" /etc/group "
                   "&& shift && exec \"$@\"",
                   "sh", options.user_database});
    }
    argv.push_back(FindInPath("setpriv").value_or("setpriv"));
    if (!options.user.empty()) {
      const std::string& user = options.user;
      const size_t first = user.find(':');
      // "1000:100:5,6" splits into 1000, 100 and "5,6". For "1000:100" second is npos, and the
      // oversized length below is cut at the string's end, giving 100.
      const size_t second = user.find(':', first + 1);
      const std::string groups = second == std::string::npos ? "" : user.substr(second + 1);
      argv.push_back("--reuid=" + user.substr(0, first));
      argv.push_back("--regid=" + user.substr(first + 1, second - first - 1));
      argv.push_back(groups.empty() ? "--clear-groups" : "--groups=" + groups);
    }
    argv.insert(argv.end(), {"--inh-caps=-all", "--bounding-set=-all", "--"});
  }
  launch.argv_storage.push_back(options.program);
  for (const auto& arg : options.args) launch.argv_storage.push_back(arg);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    bool overridden = false;
    for (const auto& [key, value] : options.env) overridden = overridden || key == name;
    if (!overridden) launch.env_storage.push_back(variable);
  }
  for (const auto& [key, value] : options.env) launch.env_storage.push_back(key + "=" + value);
  // Pointers are taken only once both storages are complete: a later push_back could move the
  // strings and leave these dangling. For the same reason a Launch may be moved but not copied and
  // then used without its source.
  for (auto& arg : launch.argv_storage) launch.argv.push_back(arg.data());
  launch.argv.push_back(nullptr);
  for (auto& variable : launch.env_storage) launch.envp.push_back(variable.data());
  launch.envp.push_back(nullptr);
  // Borrowed, not copied: options must outlive the launch.
  if (!options.dir.empty()) launch.dir = options.dir.c_str();
  launch.terminal = options.terminal;
  launch.ignored_signals = options.ignored_signals;
  launch.closed_fds = options.closed_fds;
  return launch;
}

namespace {

[[noreturn]] void RunProgram(const Launch& launch, int exec_report) {
  setpgid(0, 0);
  if (launch.terminal) tcsetpgrp(launch.slave, getpid());  // SIGTTOU is still ignored here
  // Ignored signals stay ignored across exec, so the middle's SIGTTOU and SIGHUP settings would
  // otherwise reach the program. The signal mask is inherited too, hence the reset below.
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  for (int sig : launch.ignored_signals) signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  int in = launch.stdin_read >= 0 ? launch.stdin_read : launch.slave;
  if (in < 0) in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  dup2(launch.out_write, 1);
  dup2(launch.err_write, 2);
  if (launch.slave > 2) close(launch.slave);
  // Comes after the dup2 calls, which would open these descriptors again.
  for (int fd : launch.closed_fds) close(fd);
  if (launch.dir == nullptr || chdir(launch.dir) == 0) {
    execve(launch.argv[0], launch.argv.data(), launch.envp.data());
  }
  // Reached only when chdir or execve failed; both are reported alike.
  const int error = errno;
  while (write(exec_report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

}  // namespace

[[noreturn]] void RunMiddle(Launch& launch) {
  // Only a session leader without a controlling terminal can acquire one with TIOCSCTTY.
  setsid();
  signal(SIGTTOU, SIG_IGN);
  // A hang-up of the terminal signals the session leader, which must survive to report how the
  // program ended.
  signal(SIGHUP, SIG_IGN);
  if (launch.terminal) {
    ioctl(launch.slave, TIOCSCTTY, 0);
  } else {
    CloseFd(launch.slave);
  }
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
    WriteMessage(launch.report_write, 'E', errno);
    _exit(1);
  }
  const pid_t child = fork();
  if (child == 0) {
    close(exec_pipe[0]);
    RunProgram(launch, exec_pipe[1]);
  }
  if (child < 0) {
    WriteMessage(launch.report_write, 'E', errno);
    _exit(1);
  }
  // Parent and child both set the group, so it exists whichever of them runs first.
  setpgid(child, child);
  // Must precede the read below, which would never see end of file while this copy is open.
  close(exec_pipe[1]);
  CloseFd(launch.slave);
  CloseFd(launch.stdin_read);
  CloseFd(launch.out_write);
  CloseFd(launch.err_write);

  int exec_error = 0;
  ssize_t got;
  // A successful exec closes the pipe and gives 0 bytes; a failed one delivers errno. A missing
  // program thus yields 'E' with ENOENT, then 'X' with 127. With a wrapper such as setpriv, 'P'
  // means only that the wrapper started.
  while ((got = read(exec_pipe[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  close(exec_pipe[0]);
  WriteMessage(launch.report_write, got > 0 ? 'E' : 'P', got > 0 ? exec_error : child);

  for (;;) {
    int wait_status = 0;
    const pid_t waited = waitpid(child, &wait_status, WUNTRACED);
    if (waited < 0) {
      if (errno == EINTR) continue;
      WriteMessage(launch.report_write, 'X', -1);
      _exit(1);
    }
    if (WIFSTOPPED(wait_status)) {
      WriteMessage(launch.report_write, 'S', WSTOPSIG(wait_status));
      continue;
    }
    WriteMessage(launch.report_write, 'X', StatusOf(wait_status));
    _exit(0);
  }
}

// Whether the process is asleep in poll, ppoll, select or pselect: its state is S and the kernel
// function it sleeps in (wchan) or, where the kernel does not name it, its system call says so.
bool AsleepInPoll(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string stat = ReadFileBytes(proc + "/stat").value_or("");
  // The name in parentheses may itself contain ')', as in "42 (a) b) S 1", so the last one is
  // searched for.
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || stat.compare(name_end, 3, ") S") != 0) return false;
  const std::string wchan = ReadFileBytes(proc + "/wchan").value_or("");
  if (wchan.find("poll") != std::string::npos || wchan.find("select") != std::string::npos) {
    return true;
  }
  const long call =
      std::strtol(ReadFileBytes(proc + "/syscall").value_or("-1").c_str(), nullptr, 10);
  for (const long waiting : {
#ifdef SYS_poll
           static_cast<long>(SYS_poll),
#endif
#ifdef SYS_select
           static_cast<long>(SYS_select),
#endif
           static_cast<long>(SYS_ppoll), static_cast<long>(SYS_pselect6)}) {
    if (call == waiting) return true;
  }
  return false;
}

}  // namespace kalvet_test::harness_internal
