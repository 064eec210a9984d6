// Signals and console failures at the awkward moments: while the file is being created, while a
// run waits for the lock, and with a console that can no longer be written. After every run the
// terminal is as it was, and the data file is either unchanged or changed by whole records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace kalvet_test {
namespace {

class Signals : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOptions create;
    create.args = {"NEW"};
    create.dir = dir_.path();
    ASSERT_EQ(kalvet_test::Run(create).status, 0);
    RunOptions add = create;
    add.args = {"A19680501:kept"};
    ASSERT_EQ(kalvet_test::Run(add).status, 0);
    before_ = Data();
    ASSERT_EQ(before_.size(), kFileSize);
  }

  RunResult Kalvet(std::vector<std::string> args, std::vector<Step> steps,
                   const std::vector<std::pair<std::string, std::string>>& env = {}) {
    RunResult result =
        RunChecked(dir_.path(), std::move(args), std::move(steps), KALVET_FAULT_BINARY, env);
    EXPECT_EQ(result.out, "");
    return result;
  }

  std::string Data() { return ReadFileBytes(dir_.File("KALVET.DAT")).value_or(""); }

  TempDir dir_;
  std::string before_;
};

// The break key while the file is being written: the creation completes, then ^C and 255.
// SIGTERM and SIGHUP end it at once, but never in the middle of a record.
TEST_F(Signals, WhileTheFileIsCreated) {
  const struct {
    int signal;
    int status;
    std::string console;
  } cases[] = {
      {SIGINT, 255, kBanner + "^C\r\n"},
      {SIGTERM, 128 + SIGTERM, kBanner},
      {SIGHUP, 128 + SIGHUP, kBanner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const RunResult result = Kalvet({"NEW"}, {WaitFor(kBanner), Sleep(300), Signal(c.signal)},
                                    {{"KALVET_SLOW_WRITE_MS", "4"}});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.console, c.console);
    const std::string data = Data();
    if (c.signal == SIGINT) {
      EXPECT_EQ(data.size(), kFileSize);
    } else {
      EXPECT_GT(data.size(), 0u);
      EXPECT_LT(data.size(), kFileSize);
    }
    EXPECT_EQ(data.size() % kRecordSize, 0u);
    // Every record written is a whole empty record.
    const std::string empty = [] {
      std::string slot(64, ' ');
      slot[0] = slot[1] = slot[2] = '\0';
      slot[3] = 60;
      std::string record;
      for (int i = 0; i < 20; ++i) record += slot;
      return record;
    }();
    for (size_t r = 0; r < data.size() / kRecordSize; ++r) {
      ASSERT_EQ(data.substr(r * kRecordSize, kRecordSize), empty) << "record " << r;
    }
  }
}

// A run waiting for another's lock: the break key ends the wait with ^C and nothing done;
// SIGTERM ends it with the terminal put back.
TEST_F(Signals, WhileWaitingForTheLock) {
  const struct {
    const char* word;
    int signal;
    int status;
    std::string console;
  } cases[] = {
      {"A19680501:new", SIGINT, 255, "^C\r\n"},      {"D0501,1", SIGINT, 255, kBanner + "^C\r\n"},
      {"R0501", SIGINT, 255, kBanner + "^C\r\n"},    {"NEW", SIGINT, 255, kBanner + "^C\r\n"},
      {"A19680501:new", SIGTERM, 128 + SIGTERM, ""}, {"D0501,1", SIGHUP, 128 + SIGHUP, kBanner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + strsignal(c.signal));
    const LockHolder other_run(dir_.File("KALVET.DAT"), 60000);
    const RunResult result = Kalvet({c.word}, {Sleep(300), Signal(c.signal)});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.console, c.console);
    EXPECT_EQ(Data(), before_);
  }
}

// Ctrl-Z while a run waits for the lock, then the lock is released: the run goes on as usual.
TEST_F(Signals, SuspendedWhileWaitingForTheLock) {
  RunResult result;
  {
    const LockHolder other_run(dir_.File("KALVET.DAT"), 2000);
    result = Kalvet({"A19680501:after"}, {Sleep(200), SuspendResume()});
  }
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.suspended_termios_restored);
  EXPECT_NE(Data(), before_);
  EXPECT_EQ(Data().substr(121 * kRecordSize + 64, 9), std::string("\x01\xB0\x07\x05", 4) + "after");
}

// Starts kalvet in the directory without a terminal, standard error a pipe nobody reads any more.
int RunWithDeadConsole(const std::string& dir, const std::string& word, const std::string& keys) {
  int console[2], keyboard[2];
  if (pipe(console) != 0 || pipe(keyboard) != 0) return -1;
  close(console[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(90);
    dup2(keyboard[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(console[1], 2);
    close(keyboard[1]);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(KALVET_BINARY, "kalvet", word.c_str(), static_cast<char*>(nullptr));
    _exit(91);
  }
  close(console[1]);
  close(keyboard[0]);
  if (!keys.empty() && write(keyboard[1], keys.data(), keys.size()) < 0) return -1;
  close(keyboard[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Signals, ConsoleThatCannotBeWrittenChangesNothing) {
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "R0501", ""), 0);
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "X0501", ""), 1);
  EXPECT_EQ(Data(), before_);
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "B19700501:added", ""), 0);
  const std::string added = Data();
  EXPECT_EQ(added.substr(121 * kRecordSize + 64, 9), std::string("\x02\xB2\x07\x05", 4) + "added");
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "D0501,1", "n"), 0);
  EXPECT_EQ(Data(), added);
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "D0501,1", "y"), 0);
  EXPECT_EQ(Data()[121 * kRecordSize], 2);  // the A entry is gone, the B entry moved up
  // End of input at the question declines.
  const std::string deleted = Data();
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "D0501,1", ""), 0);
  EXPECT_EQ(Data(), deleted);
}

// The terminal hangs up while the question waits, with SIGHUP ignored as under nohup: the answer
// is no, the record is written back unchanged and the run ends as usual.
TEST_F(Signals, TerminalHungUpAtTheQuestion) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(master);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    signal(SIGHUP, SIG_IGN);
    if (chdir(dir_.path().c_str()) != 0) _exit(90);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(KALVET_BINARY, "kalvet", "D0501,1", static_cast<char*>(nullptr));
    _exit(91);
  }
  close(slave);
  std::string shown;
  char buffer[256];
  while (shown.find(kQuestion) == std::string::npos) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<size_t>(got));
  }
  ASSERT_NE(shown.find(kQuestion), std::string::npos) << shown;
  close(master);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Data(), before_);
}

}  // namespace
}  // namespace kalvet_test
