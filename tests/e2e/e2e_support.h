// What the end-to-end tests share: what kalvet shows on a UTF-8 terminal, the sizes of its data
// file, a run with the checks every run must pass, and a lock held by another process.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "pty_harness.h"

namespace kalvet_test {

constexpr size_t kRecordSize = 1280;
constexpr size_t kSlotSize = 64;
constexpr size_t kFileSize = 366 * kRecordSize;

inline const std::string kBanner = "KALVET Ver1.00  (C) 2026 Kalvet.\r\n\r\n";
inline const std::string kQuestion = "削除してもよろしいですか？ [Y/N] ";
inline const std::string kNotFound = "KALVET.DATが見つかりません。\r\n\a";
inline const std::string kDayFull = "これ以上書き込めません。何か削除してください。\r\n\a";
inline const std::string kNoEntry = "削除データがありません。\r\n\a";

// Runs the program in dir under a UTF-8 locale. Every run must go as scripted, in time, and leave
// the terminal settings as they were.
inline RunResult RunChecked(const std::string& dir, std::vector<std::string> args,
                            std::vector<Step> steps = {}, std::string program = KALVET_BINARY,
                            const std::vector<std::pair<std::string, std::string>>& env = {}) {
  RunOptions options;
  options.args = std::move(args);
  options.dir = dir;
  options.steps = std::move(steps);
  options.program = std::move(program);
  options.env = {{"LC_ALL", "C.UTF-8"}};
  options.env.insert(options.env.end(), env.begin(), env.end());
  RunResult result = Run(options);
  EXPECT_EQ(result.harness_error, "");
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.termios_restored);
  return result;
}

// Another process holding an exclusive lock on the file, as a second run of kalvet would, for ms
// milliseconds from now or until the holder is destroyed, whichever comes first.
class LockHolder {
 public:
  LockHolder(const std::string& path, int ms) {
    const int fd = open(path.c_str(), O_RDWR);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
    pid_ = fork();
    if (pid_ == 0) {
      usleep(static_cast<useconds_t>(ms) * 1000);
      _exit(0);  // the lock goes with the child's copy of the descriptor
    }
    close(fd);
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace kalvet_test
