// What the end-to-end tests share: what kalvet shows, in CP932 and on a UTF-8 terminal, the
// terminals to run under, a run with the checks every run must pass, and a lock held by another
// process.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "japanese_locales.h"
#include "pty_harness.h"
#include "support/records.h"
#include "support/skip.h"
#include "test_files.h"

namespace kalvet_test {

using Env = std::vector<std::pair<std::string, std::string>>;

// A console text as the program holds it (CP932) and as a UTF-8 terminal shows it.
struct Message {
  std::string cp932;
  std::string utf8;
};

inline const Message kOptionError{
    "\x83I\x83v\x83V\x83\x87\x83\x93\x82\xcc\x8ew\x92\xe8\x82\xaa\x88\xe1\x82\xa2\x82\xdc\x82\xb7"
    "\x81"
    "B",
    "オプションの指定が違います。"};
inline const Message kMonthError{
    "\x8c\x8e\x82\xcc\x8ew\x92\xe8\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81"
    "B",
    "月の指定が不正です。"};
inline const Message kDayError{
    "\x93\xfa\x82\xcc\x8ew\x92\xe8\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81"
    "B",
    "日の指定が不正です。"};
inline const Message kNotFoundMessage{
    "KALVET.DAT\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "KALVET.DATが見つかりません。"};
inline const Message kUnconvertible{
    "\x95\xcf\x8a\xb7\x82\xc5\x82\xab\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xaa\x82\xa0\x82\xe8\x82"
    "\xdc\x82\xb7\x81"
    "B",
    "変換できない文字があります。"};
inline const Message kDeleteQuestion{
    "\x8d\xed\x8f\x9c\x82\xb5\x82\xc4\x82\xe0\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82"
    "\xa9\x81H [Y/N] ",
    "削除してもよろしいですか？ [Y/N] "};

inline const Message kWaitingNotice{
    "\x91\xbc\x82\xccKALVET\x82\xaaKALVET.DAT\x82\xf0\x8eg\x97p\x92\x86\x82\xc5\x82\xb7\x81"
    "B\x8fI\x97\xb9\x82\xf0\x91\xd2\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
    "B",
    "他のKALVETがKALVET.DATを使用中です。終了を待っています。"};
inline const Message kNoJournalNotice{
    "KALVET.JNL\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81"
    "B\x8bL\x98^\x82\xf0\x92\xbc\x90\xda\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xdc\x82\xb7\x81"
    "B",
    "KALVET.JNLを作成できません。記録を直接書き込みます。"};

// The programs under test are the static build's, which convert UTF-8 and Shift_JIS alone.
// Nor can they ask the system's user and group database who belongs to a group.
#ifdef KALVET_STATIC
inline constexpr bool kBuiltinCharsetsOnly = true;
inline constexpr bool kGroupMembershipKnown = false;
#else
inline constexpr bool kBuiltinCharsetsOnly = false;
inline constexpr bool kGroupMembershipKnown = true;
#endif
// What the static kalvet says, alone, on a terminal of any other character set.
inline std::string UnconvertedTerminal(const std::string& charset) {
  return "kalvet: this kalvet is statically linked and converts only UTF-8 and Shift_JIS; the "
         "terminal's character set is " +
         charset + ". Use a UTF-8 or Shift_JIS locale.\r\n";
}
// The same texts as a UTF-8 terminal shows them, reports with their line end and bell.
inline const std::string kBanner = "KALVET Ver1.00  (C) 2026 Kalvet.\r\n\r\n";
inline const std::string kQuestion = kDeleteQuestion.utf8;
inline const std::string kNotFound = kNotFoundMessage.utf8 + "\r\n\a";
inline const std::string kDayFull = "これ以上書き込めません。何か削除してください。\r\n\a";
inline const std::string kNoEntry = "削除データがありません。\r\n\a";
inline const std::string kWaiting = kWaitingNotice.utf8 + "\r\n";
inline const std::string kNoJournal = kNoJournalNotice.utf8 + "\r\n";

inline const Env kUtf8{{"LC_ALL", "C.UTF-8"}};

// A terminal charset to run under; raw means the console shows the CP932 bytes themselves.
struct Terminal {
  std::string name;
  Env env;
  bool raw;
  const std::string& Shown(const Message& message) const {
    return raw ? message.cp932 : message.utf8;
  }
};

// UTF-8 always, Shift_JIS where the locale can be built.
inline std::vector<Terminal> Terminals() {
  std::vector<Terminal> terminals{{"C.UTF-8", kUtf8, false}};
  if (auto dir = ShiftJisLocaleDir()) {
    terminals.push_back({"ja_JP.SJIS", {{"LOCPATH", *dir}, {"LC_ALL", "ja_JP.SJIS"}}, true});
  }
  return terminals;
}

// Runs the program; under a UTF-8 locale unless the options name one. Every run must go as
// scripted, in time, and leave the terminal settings as they were.
inline RunResult RunChecked(RunOptions options) {
  bool locale_given = false;
  for (const auto& [name, value] : options.env) locale_given = locale_given || name == "LC_ALL";
  if (!locale_given) options.env.insert(options.env.begin(), kUtf8.begin(), kUtf8.end());
  RunResult result = Run(options);
  EXPECT_EQ(result.harness_error, "");
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.termios_restored) << "terminal settings not restored";
  return result;
}

inline RunResult RunChecked(const std::string& dir, std::vector<std::string> args,
                            std::vector<Step> steps = {}, std::string program = KALVET_BINARY,
                            const Env& env = {}) {
  RunOptions options;
  options.args = std::move(args);
  options.dir = dir;
  options.steps = std::move(steps);
  options.program = std::move(program);
  options.env = env;
  return RunChecked(std::move(options));
}

// Another process holding an exclusive lock on the file (or a shared one, as a list would), as a
// second run of kalvet would, from
// construction until Release() or destruction. The lock is taken by the child itself, so that no
// other descriptor of the test process (nor of a process forked from it meanwhile) shares it.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path, int operation = LOCK_EX) {
    int ready[2];
    EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // Read only, so that a folder may be locked too: flock asks for no write access.
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0 || flock(fd, operation) != 0) _exit(1);
      [[maybe_unused]] const ssize_t put = write(ready[1], "L", 1);
      for (;;) pause();  // until Release() kills it: the lock goes with the process
    }
    close(ready[1]);
    char held = 0;
    while (read(ready[0], &held, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    EXPECT_EQ(held, 'L') << "could not lock " << path;
  }
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  void Release() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  // A step that releases the lock, for a run that is to go on once it shows that it waits.
  Step ReleaseStep() {
    return Do("release the lock", [this] { Release(); });
  }

 private:
  pid_t pid_ = -1;
};

// Whether some process is blocked waiting for a lock on the file (a "->" line of /proc/locks
// naming its device and inode).
inline bool SomeoneWaitsToLock(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  char file[64];
  snprintf(file, sizeof file, " %02x:%02x:%llu ", major(status.st_dev), minor(status.st_dev),
           static_cast<unsigned long long>(status.st_ino));
  const std::string locks = ReadFileBytes("/proc/locks").value_or("");
  size_t start = 0;
  while (start < locks.size()) {
    size_t end = locks.find('\n', start);
    if (end == std::string::npos) end = locks.size();
    const std::string line = locks.substr(start, end - start);
    if (line.find(" -> ") != std::string::npos && line.find(file) != std::string::npos) return true;
    start = end + 1;
  }
  return false;
}
// The step that waits for it: a run that reports its wait only on standard error, or a run
// started by another thread.
inline Step WaitForLockWaiter(const std::string& path) {
  return WaitUntil("a process waiting to lock " + path,
                   [path] { return SomeoneWaitsToLock(path); });
}

}  // namespace kalvet_test
