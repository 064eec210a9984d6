// The run happens in three processes:
//   harness (the test)  - holds the pty master and its own copy of the slave, plays the steps and
//                         collects the console, standard output, standard error and the status;
//   middle              - a new session whose controlling terminal is the pty; it waits for the
//                         program with WUNTRACED and reports its start, stops and end on a pipe;
//   program             - its own process group, made the terminal's foreground group, so that
//                         Ctrl-C and Ctrl-Z reach it and its group is not orphaned (its parent,
//                         the middle, is in another group of the same session), so SIGTSTP stops.
// The first two are forked in pty_launch.cc; this file is the harness's side.
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "pty_launch.h"

namespace kalvet_test {

Step WaitFor(std::string text) {
  return Step{Step::Kind::kWaitFor, std::move(text), 0};
}
Step Send(std::string bytes) {
  return Step{Step::Kind::kSend, std::move(bytes), 0};
}
Step Signal(int sig) {
  return Step{Step::Kind::kSignal, {}, sig};
}
Step WaitForKeyWait() {
  return Step{Step::Kind::kKeyWait, {}, 0};
}
Step WaitUntil(std::string what, std::function<bool()> condition) {
  return Step{Step::Kind::kWaitUntil, std::move(what), 0, std::move(condition)};
}
Step Do(std::string what, std::function<void()> action) {
  return WaitUntil(std::move(what), [action = std::move(action)] {
    action();
    return true;
  });
}
Step SuspendResume() {
  return Step{Step::Kind::kSuspendResume, {}, 0};
}
Step HangUp() {
  return Step{Step::Kind::kHangUp, {}, 0};
}
Step WaitForStop() {
  return Step{Step::Kind::kStop, {}, 0};
}
Step Resume() {
  return Step{Step::Kind::kResume, {}, 0};
}

namespace {

using harness_internal::AsleepInPoll;
using harness_internal::CloseFd;
using harness_internal::Launch;
using harness_internal::MiddleMessage;
using harness_internal::PrepareLaunch;
using harness_internal::RunMiddle;

using Clock = std::chrono::steady_clock;

bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void SetFlag(int fd, int flag) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | flag);
}
void SetCloexec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// Reads what is there without blocking; false at end of input (EOF, or EIO on a pty master).
bool Drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    return false;
  }
}

int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

std::string Describe(const Step& step) {
  switch (step.kind) {
    case Step::Kind::kWaitFor:
      return "WaitFor(\"" + step.text + "\")";
    case Step::Kind::kSend:
      return "Send(\"" + step.text + "\")";
    case Step::Kind::kSignal:
      return "Signal(" + std::to_string(step.number) + ")";
    case Step::Kind::kKeyWait:
      return "WaitForKeyWait()";
    case Step::Kind::kWaitUntil:
      return "WaitUntil(" + step.text + ")";
    case Step::Kind::kSuspendResume:
      return "SuspendResume()";
    case Step::Kind::kHangUp:
      return "HangUp()";
    case Step::Kind::kStop:
      return "WaitForStop()";
    case Step::Kind::kResume:
      return "Resume()";
  }
  return "?";
}

// The harness side of one run.
class Session {
 public:
  Session(const RunOptions& options, RunResult& result)
      : options_(options), result_(result), deadline_(Clock::now() + Timeout()) {}
  ~Session() {
    for (int* fd : {&master_, &slave_, &out_, &err_, &report_, &stdin_write_}) CloseFd(*fd);
  }

  void Go() {
    if (!Start()) return;
    Loop();
    Finish();
  }

 private:
  std::chrono::milliseconds Timeout() const {
    return std::chrono::milliseconds(options_.timeout_ms);
  }

  void Fail(const std::string& what) {
    if (!result_.harness_error.empty()) result_.harness_error += "; ";
    result_.harness_error += what;
  }

  bool Start() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      Fail(std::string("openpty: ") + std::strerror(errno));
      return false;
    }
    // The user's settings: the pty's defaults without output processing, so that the program's
    // bytes arrive exactly as written; canonical mode, echo and signal keys stay on.
    tcgetattr(slave_, &user_);
    user_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave_, TCSANOW, &user_);
    tcgetattr(slave_, &user_);
    const winsize size{25, 80, 0, 0};
    ioctl(slave_, TIOCSWINSZ, &size);

    int out_pipe[2], err_pipe[2], report_pipe[2], stdin_pipe[2] = {-1, -1};
    const bool feed_stdin = !options_.terminal || !options_.stdin_data.empty();
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
        pipe2(report_pipe, O_CLOEXEC) != 0 || (feed_stdin && pipe2(stdin_pipe, O_CLOEXEC) != 0)) {
      Fail(std::string("pipe: ") + std::strerror(errno));
      return false;
    }
    SetCloexec(master_);
    SetCloexec(slave_);
    if (options_.err_unread) CloseFd(err_pipe[0]);

    Launch launch = PrepareLaunch(options_);
    launch.slave = slave_;
    launch.stdin_read = stdin_pipe[0];
    launch.out_write = out_pipe[1];
    launch.err_write = err_pipe[1];
    launch.report_write = report_pipe[1];

    middle_ = fork();
    if (middle_ == 0) {
      close(master_);
      close(out_pipe[0]);
      if (err_pipe[0] >= 0) close(err_pipe[0]);
      close(report_pipe[0]);
      if (stdin_pipe[1] >= 0) close(stdin_pipe[1]);
      RunMiddle(launch);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(report_pipe[1]);
    if (stdin_pipe[0] >= 0) close(stdin_pipe[0]);
    out_ = out_pipe[0];
    err_ = err_pipe[0];
    report_ = report_pipe[0];
    stdin_write_ = stdin_pipe[1];
    if (middle_ < 0) {
      Fail(std::string("fork: ") + std::strerror(errno));
      return false;
    }
    for (int fd : {master_, out_, err_, report_}) SetFlag(fd, O_NONBLOCK);
    if (stdin_write_ >= 0) SetFlag(stdin_write_, O_NONBLOCK);
    return true;
  }

  void Loop() {
    bool killed = false;
    while (!(ended_ && out_ < 0 && err_ < 0)) {
      if (program_ > 0 && !ended_ && !killed) AdvanceSteps();

      const auto now = Clock::now();
      if (now >= deadline_) {
        if (killed) {
          Fail("the program did not end after SIGKILL");
          return;
        }
        result_.timed_out = true;
        killed = true;
        if (program_ > 0) {
          kill(-program_, SIGKILL);
          kill(program_, SIGKILL);
        } else {
          kill(middle_, SIGKILL);
        }
        deadline_ = now + std::chrono::seconds(5);
      }

      std::vector<pollfd> fds;
      for (int fd : {master_, out_, err_, report_}) {
        if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
      }
      if (stdin_write_ >= 0) fds.push_back(pollfd{stdin_write_, POLLOUT, 0});
      auto wake = deadline_;
      // A step that waits for a condition other than output asks again every few milliseconds.
      if (program_ > 0 && !ended_ && next_step_ < options_.steps.size() &&
          (options_.steps[next_step_].kind == Step::Kind::kWaitUntil ||
           options_.steps[next_step_].kind == Step::Kind::kKeyWait)) {
        wake = std::min(wake, now + std::chrono::milliseconds(5));
      }
      if (poll(fds.data(), fds.size(), MillisecondsUntil(wake)) < 0 && errno != EINTR) {
        Fail(std::string("poll: ") + std::strerror(errno));
        return;
      }
      for (const pollfd& entry : fds) {
        if (entry.revents == 0) continue;
        if (entry.fd == master_) {
          if (!Drain(master_, result_.console)) CloseFd(master_);
        } else if (entry.fd == out_) {
          if (!Drain(out_, result_.out)) CloseFd(out_);
        } else if (entry.fd == err_) {
          if (!Drain(err_, result_.err)) CloseFd(err_);
        } else if (entry.fd == report_) {
          ReadReports();
        } else if (entry.fd == stdin_write_) {
          FeedStdin();
        }
      }
      if (report_ < 0 && !ended_) {
        Fail("the middle process vanished");
        return;
      }
    }
  }

  void Finish() {
    if (middle_ > 0) {
      if (!ended_) kill(middle_, SIGKILL);
      int ignored;
      while (waitpid(middle_, &ignored, 0) < 0 && errno == EINTR) {
      }
      middle_ = -1;
    }
    termios after{};
    tcgetattr(slave_, &after);
    result_.termios_restored = SameTermios(user_, after);
    // With the last slave closed, the master gives what is left and then EIO.
    CloseFd(slave_);
    const auto drain_deadline = Clock::now() + std::chrono::seconds(2);
    while (master_ >= 0) {
      pollfd entry{master_, POLLIN, 0};
      if (poll(&entry, 1, MillisecondsUntil(drain_deadline)) <= 0) break;
      if (!Drain(master_, result_.console)) CloseFd(master_);
    }
    // A step still waiting for text may have been met by the last output.
    while (next_step_ < options_.steps.size() &&
           options_.steps[next_step_].kind == Step::Kind::kWaitFor &&
           result_.console.find(options_.steps[next_step_].text) != std::string::npos) {
      ++next_step_;
    }
    if (next_step_ < options_.steps.size()) {
      Fail("step " + std::to_string(next_step_ + 1) + " " + Describe(options_.steps[next_step_]) +
           " not completed before the program ended");
    }
  }

  void ReadReports() {
    for (;;) {
      MiddleMessage message;
      const ssize_t got = read(report_, &message, sizeof message);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) return;
      if (got != static_cast<ssize_t>(sizeof message)) {
        CloseFd(report_);
        return;
      }
      switch (message.kind) {
        case 'P':
          program_ = message.value;
          break;
        case 'E':
          Fail(std::string("cannot start ") + options_.program + ": " +
               std::strerror(message.value));
          ended_ = true;
          break;
        case 'S':
          Stopped(message.value);
          break;
        case 'X':
          result_.status = message.value;
          ended_ = true;
          break;
      }
    }
  }

  void Stopped(int sig) {
    if (awaiting_stop_) {
      termios during{};
      tcgetattr(slave_, &during);
      result_.suspended_termios_restored = SameTermios(user_, during);
      awaiting_stop_ = false;
      ++next_step_;
    } else if (StopAwaited()) {
      held_stop_ = sig;  // kept stopped for the steps up to Resume()
      return;
    } else {
      Fail("the program was stopped by signal " + std::to_string(sig));
    }
    kill(program_, SIGCONT);
  }

  // A stop of the program's own is awaited by a WaitForStop() step still to come: the stop may be
  // reported before the steps before it have seen their output.
  bool StopAwaited() const {
    for (size_t i = next_step_; i < options_.steps.size(); ++i) {
      if (options_.steps[i].kind == Step::Kind::kStop) return true;
    }
    return false;
  }

  void FeedStdin() {
    while (stdin_offset_ < options_.stdin_data.size()) {
      const ssize_t put = write(stdin_write_, options_.stdin_data.data() + stdin_offset_,
                                options_.stdin_data.size() - stdin_offset_);
      if (put > 0) {
        stdin_offset_ += static_cast<size_t>(put);
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else if (put < 0 && errno == EAGAIN) {
        return;
      } else {
        break;  // the program closed its standard input
      }
    }
    CloseFd(stdin_write_);
  }

  void Type(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && master_ >= 0 && Clock::now() < deadline_) {
      const ssize_t put = write(master_, bytes.data() + done, bytes.size() - done);
      if (put > 0) {
        done += static_cast<size_t>(put);
      } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd entry{master_, POLLOUT, 0};
        poll(&entry, 1, 50);
      } else {
        break;
      }
    }
    if (done < bytes.size())
      Fail("could not type all of " + Describe(Step{Step::Kind::kSend, bytes}));
  }

  void AdvanceSteps() {
    while (next_step_ < options_.steps.size()) {
      const Step& step = options_.steps[next_step_];
      switch (step.kind) {
        case Step::Kind::kWaitFor:
          if (result_.console.find(step.text) == std::string::npos) return;
          break;
        case Step::Kind::kSend:
          Type(step.text);
          break;
        case Step::Kind::kSignal:
          kill(program_, step.number);
          break;
        case Step::Kind::kKeyWait:
          if (!WaitsForKey()) return;
          break;
        case Step::Kind::kWaitUntil:
          if (!step.condition()) return;
          break;
        case Step::Kind::kHangUp:
          CloseFd(master_);
          break;
        case Step::Kind::kStop:
          if (held_stop_ == 0) return;  // Stopped() holds the program
          break;
        case Step::Kind::kResume:
          held_stop_ = 0;
          kill(program_, SIGCONT);
          break;
        case Step::Kind::kSuspendResume:
          if (!awaiting_stop_) {
            awaiting_stop_ = true;
            Type("\x1a");
          }
          return;  // Stopped() completes this step
      }
      ++next_step_;
    }
  }

  // The key mode on (no canonical input), nothing typed left unread, and the program asleep in
  // poll or select: it has discarded the type-ahead and waits for the next key.
  bool WaitsForKey() const {
    termios mode{};
    if (tcgetattr(slave_, &mode) != 0 || (mode.c_lflag & ICANON) != 0) return false;
    int unread = 0;
    if (ioctl(slave_, FIONREAD, &unread) != 0 || unread != 0) return false;
    return AsleepInPoll(program_);
  }

  const RunOptions& options_;
  RunResult& result_;
  Clock::time_point deadline_;
  termios user_{};
  int master_ = -1;
  int slave_ = -1;
  int out_ = -1;
  int err_ = -1;
  int report_ = -1;
  int stdin_write_ = -1;
  size_t stdin_offset_ = 0;
  pid_t middle_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  bool awaiting_stop_ = false;
  int held_stop_ = 0;  // the signal that stopped the program at a WaitForStop() step
  size_t next_step_ = 0;
};

}  // namespace

RunResult Run(const RunOptions& options) {
  // A program that ends without reading its standard input must not kill the harness. Set once
  // for the whole test process, so that runs in several threads never undo it for each other.
  static const bool sigpipe_ignored = [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    return sigaction(SIGPIPE, &ignore, nullptr) == 0;
  }();
  (void)sigpipe_ignored;
  RunResult result;
  Session session(options, result);
  session.Go();
  return result;
}

}  // namespace kalvet_test
