// The forked side of a harness run: what the middle process and the program need, prepared
// before fork so that they only make system calls, and what the middle tells the harness.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace kalvet_test::harness_internal {

// What the middle process tells the harness, one fixed-size message at a time.
struct MiddleMessage {
  char kind;  // 'P' program started (value: pid), 'E' exec failed (value: errno),
              // 'S' program stopped (value: signal), 'X' program ended (value: status)
  int32_t value;
};

// Everything the forked processes need: the program's argv and environment, where it starts and
// with which descriptors. The harness fills in the descriptors.
struct Launch {
  std::vector<std::string> argv_storage;
  std::vector<std::string> env_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
  const char* dir = nullptr;
  bool terminal = true;
  std::vector<int> ignored_signals;
  std::vector<int> closed_fds;
  int slave = -1;
  int stdin_read = -1;  // -1: standard input is the terminal
  int out_write = -1;
  int err_write = -1;
  int report_write = -1;
};

// The launch of the options' program: as another user or without capabilities through setpriv
// (as root), in the caller's environment with the options' variables set over it.
Launch PrepareLaunch(const RunOptions& options);

// The middle process, in the child of the harness's fork: a new session whose controlling terminal
// is the pty, which starts the program in a process group of its own and reports its start, stops
// and end on launch.report_write until it ends.
[[noreturn]] void RunMiddle(Launch& launch);

// Closes the descriptor if open, and marks it closed.
void CloseFd(int& fd);

// Whether the process is asleep in poll, ppoll, select or pselect (waiting for a key).
bool AsleepInPoll(pid_t pid);

}  // namespace kalvet_test::harness_internal
