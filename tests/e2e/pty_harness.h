// Runs the real kalvet executable on a pseudo-terminal that is its controlling terminal, types
// keys into it and collects everything it shows, so that end-to-end tests can compare exact bytes,
// the exit status, the terminal settings and the data file.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kalvet_test {

// One action of the scripted user, taken in order once the program has started.
struct Step {
  enum class Kind {
    kWaitFor,
    kSend,
    kSignal,
    kSuspendResume,
    kHangUp,
    kWaitUntil,
    kKeyWait,
    kStop,
    kResume
  };
  Kind kind;
  std::string text;  // kWaitFor: console bytes to wait for; kSend: bytes to type; kWaitUntil: what
                     // is waited for, for the report of a step never reached
  int number = 0;    // kSignal: the signal
  std::function<bool()> condition = {};  // kWaitUntil
};

// Waits until the console output so far contains text.
Step WaitFor(std::string text);
// Types the bytes on the terminal, as keys.
Step Send(std::string bytes);
// Sends the signal to the program's process.
Step Signal(int sig);
// Waits until the program waits for a key: the terminal is in its key mode, every byte typed so
// far has been read, and the program is asleep in poll or select. A key typed before that could
// still be discarded as type-ahead.
Step WaitForKeyWait();
// Waits until condition() is true, asking again every few milliseconds while the program runs;
// what names it in the report of a run that ended or timed out first. Runs on the harness's
// thread, between the other steps.
Step WaitUntil(std::string what, std::function<bool()> condition);
// Does the action once, in order with the other steps (releasing a lock, say).
Step Do(std::string what, std::function<void()> action);
// Types Ctrl-Z, waits until the program is stopped, records whether the terminal settings are the
// user's while it is stopped, then resumes it with SIGCONT.
Step SuspendResume();
// Waits until the program stops itself at a named step of the fault build
// (KALVET_FAULT=CALL:N:SIGSTOP, just before that call). The steps after it act on the stopped
// program (a signal sent stays pending, a file may be moved) until Resume().
Step WaitForStop();
// Lets the program stopped at WaitForStop() go on (SIGCONT) from its step.
Step Resume();
// Closes the terminal's master side, as a terminal window that is closed: the program's terminal
// hangs up. Nothing it shows afterwards is collected.
Step HangUp();

struct RunOptions {
  std::vector<std::string> args;                         // argv[1..]
  std::string dir;                                       // working directory; empty: the test's own
  std::vector<std::pair<std::string, std::string>> env;  // set in the program's environment
  std::vector<Step> steps;
  // false: the program has no controlling terminal at all and its standard input is a pipe
  // carrying stdin_data.
  bool terminal = true;
  std::string stdin_data;  // with a terminal: fed through a pipe when not empty
  // Standard error is a pipe whose reading end is closed before the program starts, so that every
  // write to it fails.
  bool err_unread = false;
  // Standard descriptors (0 to 2) that the program is started without, as a shell's "<&-",
  // ">&-" or "2>&-" leaves them.
  std::vector<int> closed_fds;
  std::vector<int> ignored_signals;  // started with these signals ignored, as nohup does
  // Started as a user whom the file permissions bind: as root, under setpriv(1) without any
  // capability (CAP_DAC_OVERRIDE would let root write a file of mode 0444).
  bool without_capabilities = false;
  // Started as another user, as root, under setpriv(1): "UID:GID" or "UID:GID:GROUPS" (numeric ids,
  // supplementary groups separated by commas), without any capability. Empty: as the caller.
  std::string user;
  // With user, as root: a directory whose files "passwd" and "group" are the system's user and
  // group database for the run (bound over /etc's in a mount namespace of its own, unshare(1)).
  std::string user_database;
  std::string program = KALVET_BINARY;
  // Only a run that hangs reaches it: generous, so that a heavily loaded machine never does.
  int timeout_ms = 60000;
};

struct RunResult {
  std::string console;                      // every byte the program wrote to the terminal
  std::string out;                          // standard output (a pipe)
  std::string err;                          // standard error (a pipe)
  int status = -1;                          // exit status, or 128 + the signal that killed it
  bool termios_restored = false;            // settings after the run equal those before it
  bool suspended_termios_restored = false;  // while stopped by SuspendResume: the user's settings
  bool timed_out = false;
  // Empty when the run went as scripted; otherwise what went wrong (a step never reached, a
  // failing system call, an unexpected stop).
  std::string harness_error;
};

// Inside a TEST body call it as kalvet_test::Run: testing::Test::Run hides the plain name. Runs may
// go on at the same time in several threads.
RunResult Run(const RunOptions& options);

}  // namespace kalvet_test
