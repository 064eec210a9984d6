// Signals and console failures at the awkward moments: while the file is being created, while a
// run waits for the lock, and with a console that can no longer be written. After every run the
// terminal is as it was, and the data file is either unchanged or changed by whole records.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "call_trace.h"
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
    ASSERT_EQ(before_, FileWithDay(kMay1, RecordOf({Slot(1, 1968, "kept")})));
  }

  RunResult Kalvet(std::vector<std::string> args, std::vector<Step> steps, const Env& env = {}) {
    RunResult result =
        RunChecked(dir_.path(), std::move(args), std::move(steps), KALVET_FAULT_BINARY, env);
    EXPECT_EQ(result.out, "");
    return result;
  }

  std::string Data() { return ReadFileBytes(dir_.File("KALVET.DAT")).value_or(""); }

  TempDir dir_;
  std::string before_;
};

// A signal while the new book is being written: the creation completes, the new book takes the
// old one's place whole, then the run ends as the signal says (^C and 255 for the break key).
// The old book is never cut short, and nothing is left under the temporary name.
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
  // The signal comes once the first records are written, while the others are still to come: at
  // the second write of the new book, where the run stops itself until the signal is sent.
  const std::string new_file = dir_.File("KALVET.NEW");
  RunOptions traced;
  traced.args = {"NEW"};
  traced.dir = dir_.path();
  std::vector<TracedCall> calls;
  ASSERT_EQ(RunTraced(traced, &calls).status, 0);
  const std::string stop =
      FaultAt(calls, {"the second write of the new book", {"write", "KALVET.NEW"}, 2}, "SIGSTOP");
  ASSERT_NE(stop, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    ASSERT_TRUE(WriteFileBytes(dir_.File("KALVET.DAT"), before_));
    const RunResult result =
        Kalvet({"NEW"}, {WaitForStop(), Signal(c.signal), Resume()}, {{"KALVET_FAULT", stop}});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.console, c.console);
    EXPECT_EQ(Data(), EmptyFile());
    EXPECT_FALSE(ReadFileBytes(new_file).has_value());
  }
}

// A run that finds the file locked by another says so once, where it stands, and waits; it goes
// on when the lock is released.
TEST_F(Signals, TheWaitForTheLockIsShownOnce) {
  const std::string kept = "A [ 1] 1968. 5. 1:kept\r\n";
  const std::string added =
      FileWithDay(kMay1, RecordOf({Slot(1, 1968, "kept"), Slot(1, 1968, "new")}));
  const struct {
    const char* word;
    std::vector<Step> steps;  // after the lock is released
    std::string console;
    std::string left;
  } cases[] = {
      {"R0501", {}, kBanner + kWaiting + kept, before_},
      {"A19680501:new", {}, kWaiting, added},
      {"D0501,1",
       {WaitFor(kQuestion), WaitForKeyWait(), Send("n")},
       kBanner + kWaiting + kept + kQuestion,
       before_},
      {"NEW", {}, kBanner + kWaiting, EmptyFile()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    ASSERT_TRUE(WriteFileBytes(dir_.File("KALVET.DAT"), before_));
    LockHolder other_run(dir_.File("KALVET.DAT"));
    std::vector<Step> steps = {WaitFor(kWaiting), other_run.ReleaseStep()};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    const RunResult result = Kalvet({c.word}, steps);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, c.console);
    EXPECT_EQ(Data(), c.left);
  }
}

// A run waiting for another's lock: the break key, sent once the notice is shown, ends the wait
// with ^C after the notice and nothing done; SIGTERM ends it with the terminal put back. A break
// that lands just before the blocking wait begins (the second flock, after the try that finds the
// lock taken) ends it too.
TEST_F(Signals, WhileWaitingForTheLock) {
  const struct {
    const char* word;
    int signal;         // sent while the run waits; 0: none
    const char* fault;  // KALVET_FAULT for the run; empty: none
    int status;
    std::string console;
  } cases[] = {
      {"A19680501:new", SIGINT, "", 255, kWaiting + "^C\r\n"},
      {"D0501,1", SIGINT, "", 255, kBanner + kWaiting + "^C\r\n"},
      {"R0501", SIGINT, "", 255, kBanner + kWaiting + "^C\r\n"},
      {"NEW", SIGINT, "", 255, kBanner + kWaiting + "^C\r\n"},
      {"A19680501:new", SIGTERM, "", 128 + SIGTERM, kWaiting},
      {"D0501,1", SIGHUP, "", 128 + SIGHUP, kBanner + kWaiting},
      {"A19680501:new", 0, "flock:2:SIGINT", 255, kWaiting + "^C\r\n"},
      {"D0501,1", 0, "flock:2:SIGINT", 255, kBanner + kWaiting + "^C\r\n"},
      {"R0501", 0, "flock:2:SIGINT", 255, kBanner + kWaiting + "^C\r\n"},
      {"NEW", 0, "flock:2:SIGINT", 255, kBanner + kWaiting + "^C\r\n"},
      // A break raised before the lock is tried: no wait, so no notice.
      {"A19680501:new", 0, "open:1:SIGINT", 255, "^C\r\n"},
      {"R0501", 0, "open:1:SIGINT", 255, kBanner + "^C\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + (c.signal != 0 ? strsignal(c.signal) : c.fault));
    const LockHolder other_run(dir_.File("KALVET.DAT"));
    std::vector<Step> steps;
    if (c.signal != 0) steps = {WaitFor(kWaiting), Signal(c.signal)};
    Env env;
    if (*c.fault != '\0') env = {{"KALVET_FAULT", c.fault}};
    const RunResult result = Kalvet({c.word}, steps, env);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.console, c.console);
    EXPECT_EQ(Data(), before_);
  }
}

// Ctrl-Z while a run waits for the lock, then the lock is released: the run goes on as usual.
TEST_F(Signals, SuspendedWhileWaitingForTheLock) {
  RunResult result;
  {
    LockHolder other_run(dir_.File("KALVET.DAT"));
    result =
        Kalvet({"A19680501:after"}, {WaitFor(kWaiting), WaitForLockWaiter(dir_.File("KALVET.DAT")),
                                     SuspendResume(), other_run.ReleaseStep()});
  }
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.suspended_termios_restored);
  EXPECT_EQ(Data(), FileWithDay(kMay1, RecordOf({Slot(1, 1968, "kept"), Slot(1, 1968, "after")})));
}

// Runs kalvet without a terminal, standard error a pipe nobody reads any more, the keys on
// standard input.
int RunWithDeadConsole(const std::string& dir, const std::string& word, const std::string& keys) {
  SCOPED_TRACE(word);
  RunOptions options;
  options.args = {word};
  options.dir = dir;
  options.terminal = false;
  options.stdin_data = keys;
  options.err_unread = true;
  const RunResult result = RunChecked(std::move(options));
  EXPECT_EQ(result.out, "");
  return result.status;
}

TEST_F(Signals, ConsoleThatCannotBeWrittenChangesNothing) {
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "R0501", ""), 0);
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "X0501", ""), 1);
  EXPECT_EQ(Data(), before_);
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "B19700501:added", ""), 0);
  const std::string added =
      FileWithDay(kMay1, RecordOf({Slot(1, 1968, "kept"), Slot(2, 1970, "added")}));
  EXPECT_EQ(Data(), added);
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "D0501,1", "n"), 0);
  EXPECT_EQ(Data(), added);
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "D0501,1", "y"), 0);
  // The A entry is gone and the B entry moved up; the freed slot, emptied, goes last.
  const std::string deleted =
      FileWithDay(kMay1, RecordOf({Slot(2, 1970, "added"), Slot(0, 1968, "kept")}));
  EXPECT_EQ(Data(), deleted);
  // End of input at the question declines.
  EXPECT_EQ(RunWithDeadConsole(dir_.path(), "D0501,1", ""), 0);
  EXPECT_EQ(Data(), deleted);
}

// The terminal hangs up while the question waits, with SIGHUP ignored as under nohup: the answer
// is no, the record is written back unchanged and the run ends as usual.
TEST_F(Signals, TerminalHungUpAtTheQuestion) {
  RunOptions options;
  options.args = {"D0501,1"};
  options.dir = dir_.path();
  options.env = kUtf8;
  options.steps = {WaitFor(kQuestion), HangUp()};
  options.ignored_signals = {SIGHUP};
  const RunResult result = kalvet_test::Run(options);
  EXPECT_EQ(result.harness_error, "");
  EXPECT_EQ(result.console, kBanner + "A [ 1] 1968. 5. 1:kept\r\n" + kQuestion);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Data(), before_);
}

}  // namespace
}  // namespace kalvet_test
