// Every file operation of the book made to fail once by the fault-injecting build, at the step a
// trace of the same command names: the report, what is left of the book and what the next run
// repairs; and the settings of faults that the build refuses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "call_trace.h"
#include "store_fixture.h"

namespace kalvet_test {
namespace {

// Every file operation made to fail once through the seam: the error number, the place and what
// is left of the file, then what is left once the next run has repaired what the journal allows.
// Each case names the step it breaks; the call that makes it is found in a trace of the same
// command run without a fault.
TEST_F(Store, InjectedFailures) {
  using namespace steps;
  enum class Left { kUnchanged, kEmpty, kPartial, kWritten, kHalfUntilRepaired };
  const struct {
    std::vector<std::string> args;
    StepOf step;
    const char* action;
    int status;
    const char* place;  // empty: no runtime error
    Left left;
    bool notice = false;  // the change written without its journal says so
  } cases[] = {
      {{"NEW"}, kBookOpen, "EACCES", 5, "0210", Left::kUnchanged},
      {{"NEW"}, kBookOpen, "13", 5, "0210", Left::kUnchanged},  // an errno by its number
      {{"NEW"}, kBookOpen, "EMFILE", 4, "0210", Left::kUnchanged},
      {{"NEW"}, kBookOpen, "ENOTDIR", 3, "0210", Left::kUnchanged},
      {{"NEW"}, kBookOpen, "ENXIO", 152, "0210", Left::kUnchanged},
      {{"NEW"}, kBookLock, "ENOLCK", 162, "0210", Left::kUnchanged},
      {{"NEW"}, kBookLeadsThere, "EIO", 0, "", Left::kWritten},  // taken as still the book
      // The new book is written under its own name, then takes the old one's place: until then
      // the old book stays as it was, and nothing is left of the new one.
      {{"NEW"}, kNewBookPosition, "EINVAL", 162, "0214", Left::kUnchanged},
      {{"NEW"}, kNewBookWrite, "ENOSPC", 101, "0218", Left::kUnchanged},
      {{"NEW"}, kNewBookWrite, "ENOTSUP", 162, "0218", Left::kUnchanged},  // a second name
      {{"NEW"}, Nth(kNewBookWrite, 3), "short", 101, "0218", Left::kUnchanged},
      {{"NEW"}, Nth(kNewBookWrite, 2), "EROFS", 150, "0218", Left::kUnchanged},
      {{"NEW"}, kNewBookFlush, "EIO", 160, "021C", Left::kUnchanged},
      {{"NEW"}, kNewBookRename, "EIO", 162, "0228", Left::kUnchanged},
      // The old book may not be replaced (a sticky directory, another's book): written in place.
      {{"NEW"}, kNewBookRename, "EACCES", 0, "", Left::kWritten, true},
      {{"NEW"}, kDirectoryFlush, "EIO", 160, "0224", Left::kWritten},
      // Once the new book is in place, a close that fails cannot undo it.
      {{"NEW"}, kBookClose, "EIO", 0, "", Left::kWritten},
      // Where the new book's file cannot be made, the old one is written in place, as it always
      // was, after the notice.
      {{"NEW"}, kNewBookCreate, "EACCES", 0, "", Left::kWritten, true},
      {{"R0501"}, kReadPosition, "EBADF", 6, "0230", Left::kUnchanged},
      {{"R0501"}, kRecordRead, "EIO", 161, "0234", Left::kUnchanged},
      {{"R0501"}, kRecordRead, "short", 100, "0234", Left::kUnchanged},
      {{"R0501"}, kBookClose, "EBADF", 6, "0250", Left::kUnchanged},
      // A journal that may be there but cannot be looked at: no change beside it.
      {{"A19680501:new"}, kJournalStatus, "EACCES", 5, "0280", Left::kUnchanged},
      // The journal cannot be made: the record is written in place, as it always was, after the
      // notice.
      {{"A19680501:new"}, kJournalCreate, "EACCES", 0, "", Left::kWritten, true},
      {{"A19680501:new"}, kJournalCreate, "ENOSPC", 0, "", Left::kWritten, true},
      {{"A19680501:new"}, kJournalMode, "EPERM", 0, "", Left::kWritten, true},
      {{"A19680501:new"}, kJournalWrite, "ENOSPC", 0, "", Left::kWritten, true},
      {{"A19680501:new"}, kJournalFlush, "EIO", 0, "", Left::kWritten, true},
      {{"A19680501:new"}, kDirectoryFlush, "EIO", 0, "", Left::kWritten, true},
      // The record's write fails: the old one is put back at once.
      {{"A19680501:new"}, kRecordPosition, "EINVAL", 162, "0240", Left::kUnchanged},
      {{"A19680501:new"}, kRecordWrite, "ENOSPC", 101, "0244", Left::kUnchanged},
      {{"A19680501:new"}, kRecordWrite, "EIO", 160, "0244", Left::kUnchanged},
      {{"A19680501:new"}, kRecordFlushStatus, "EIO", 162, "0248", Left::kUnchanged},
      {{"A19680501:new"}, kRecordFlush, "EIO", 160, "0248", Left::kUnchanged},
      // Half the record reached the disk, and every later write fails, the put-back too: the
      // journal stays, and the next run puts the old record back.
      {{"A19680501:new"}, kRecordWrite, "short", 101, "0244", Left::kHalfUntilRepaired},
      // The change is complete once its records are on the disk: what fails after that, the
      // journal's end and the close, cannot undo it, and the run ends as it succeeded. A journal
      // left whole finds its day new, and is removed by the next run.
      {{"A19680501:new"}, kJournalEnd, "EIO", 0, "", Left::kWritten},
      {{"A19680501:new"}, kJournalRemoval, "EACCES", 0, "", Left::kWritten},
      {{"A19680501:new"}, kBookClose, "EIO", 0, "", Left::kWritten},
  };
  const std::string old_day = RecordOf({Slot(1, 1900, "old")});
  const std::string new_day = RecordOf({Slot(1, 1900, "old"), Slot(1, 1968, "new")});
  const std::string file = FileWithDay(kMay1, old_day);
  std::map<std::string, std::vector<TracedCall>> traces;
  for (const auto& c : cases) {
    if (traces.count(c.args[0]) != 0) continue;
    SetData(file);
    RunOptions options;
    options.args = c.args;
    options.dir = dir_.path();
    ASSERT_EQ(RunTraced(options, &traces[c.args[0]]).status, 0) << c.args[0];
  }
  for (const auto& c : cases) {
    const std::string fault = FaultAt(traces[c.args[0]], c.step, c.action);
    SCOPED_TRACE(c.args[0] + " " + c.step.name + " " + c.action + " (" + fault + ")");
    SetData(file);
    const RunResult result = Kalvet(c.args, {}, KALVET_FAULT_BINARY, {{"KALVET_FAULT", fault}});
    EXPECT_EQ(result.status, c.status);
    if (c.args[0] != "R0501" && *c.place == '\0') {
      EXPECT_EQ(result.console, (c.args[0] == "NEW" ? kBanner : "") + (c.notice ? kNoJournal : ""));
    }
    char line[64] = "";
    if (*c.place != '\0') {
      snprintf(line, sizeof line, "Runtime error %03d at 0000:%s.\r\n", c.status, c.place);
    }
    EXPECT_EQ(result.out, line);
    const std::string data = Data();
    const std::string written = c.args[0] == "NEW" ? EmptyFile() : FileWithDay(kMay1, new_day);
    switch (c.left) {
      case Left::kUnchanged:
        EXPECT_EQ(data, file);
        break;
      case Left::kEmpty:
        EXPECT_EQ(data, "");
        break;
      case Left::kPartial:
        EXPECT_GT(data.size(), 0u);
        EXPECT_LT(data.size(), kFileSize);
        EXPECT_EQ(data, EmptyFile().substr(0, data.size()));
        break;
      case Left::kWritten:
        EXPECT_EQ(data, written);
        break;
      case Left::kHalfUntilRepaired: {
        // The write is cut at the sector boundary before its half, as a disk tears it.
        constexpr size_t kStart = kMay1 * kRecordSize;
        constexpr size_t kCut = (kStart + kRecordSize / 2) / 512 * 512 - kStart;
        std::string half = file;
        half.replace(kStart, kCut, new_day.substr(0, kCut));
        EXPECT_EQ(data, half);
        break;
      }
    }
    if (c.args[0] == "NEW") {
      EXPECT_FALSE(ReadFileBytes(dir_.File("KALVET.NEW")));
      continue;
    }
    // The next run leaves a whole record, and no journal. The half written here holds every byte
    // in which the new record differs from the old: the day holds the whole new record, which is
    // kept.
    const RunResult next = Kalvet({"R0501"});
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(Data(),
              c.left == Left::kWritten || c.left == Left::kHalfUntilRepaired ? written : file);
    EXPECT_FALSE(ReadFileBytes(dir_.File("KALVET.JNL")));
  }
}

// The fault-injecting build refuses a setting that names no fault it can make, before the run
// begins: exit status 2 and a message, nothing shown and the file untouched.
TEST_F(Store, FaultSettingsThatNameNoFaultAreRefused) {
  SetData(EmptyFile());
  const struct {
    const char* setting;
    const char* why;
  } cases[] = {
      {"", "three fields are needed"},
      {"open:1", "three fields are needed"},
      {"opne:1:EIO", "no such call"},
      {":1:EIO", "no such call"},
      {"open:0:EIO", "N must be a number from 1"},
      {"open:x:EIO", "N must be a number from 1"},
      {"open::EIO", "N must be a number from 1"},
      {"open:1:EBOGUS", "unknown action"},
      {"open:1:eio", "unknown action"},
      {"open:1:0", "unknown action"},
      {"open:1:EIO:x", "unknown action"},
      {"open:1:SIGBOGUS", "unknown action"},
      {"open:1:", "unknown action"},
      {"lseek:1:short", "only a read or a write can be short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const RunResult result =
        Kalvet({"A19680501:x"}, {}, KALVET_FAULT_BINARY, {{"KALVET_FAULT", c.setting}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind(std::string("kalvet-fault: KALVET_FAULT=") + c.setting + ": " +
                                   c.why + "; the form is CALL:N:ACTION",
                               0),
              0u)
        << result.err;
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Data(), EmptyFile());
  }
}

TEST_F(Store, InjectedFailuresOfTheOpenAreReportFive) {
  SetData(EmptyFile());
  const struct {
    const char* word;
    StepOf step;
    const char* action;
  } opens[] = {
      {"D0501,1", steps::kBookOpen, "ENOENT"},    {"D0501,1", steps::kBookOpen, "EACCES"},
      {"D0501,1", steps::kBookLock, "ENOLCK"},    {"D0501,1", steps::kBookOpenFlags, "EBADF"},
      {"R0501", steps::kBookOpenFlags, "EINVAL"}, {"R0501", steps::kBookOpenStatus, "EIO"},
  };
  for (const auto& c : opens) {
    SCOPED_TRACE(std::string(c.word) + " " + c.step.name + " " + c.action);
    RunOptions untouched;
    untouched.args = {c.word};
    untouched.dir = dir_.path();
    std::vector<TracedCall> calls;
    RunTraced(untouched, &calls);
    const std::string fault = FaultAt(calls, c.step, c.action);
    const RunResult result = Kalvet({c.word}, {}, KALVET_FAULT_BINARY, {{"KALVET_FAULT", fault}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.console, kBanner + kNotFound);
    EXPECT_EQ(result.out, "");
  }
  // The close before the full-day report is checked at its own place.
  std::vector<std::string> slots(20, Slot(3, 2000, "c"));
  std::string file = EmptyFile();
  file.replace(kMay1 * kRecordSize, kRecordSize, RecordOf(slots));
  SetData(file);
  RunOptions traced;
  traced.args = {"A20000501:x"};
  traced.dir = dir_.path();
  std::vector<TracedCall> calls;
  EXPECT_EQ(RunTraced(traced, &calls).status, 1);
  const RunResult result = Kalvet({"A20000501:x"}, {}, KALVET_FAULT_BINARY,
                                  {{"KALVET_FAULT", FaultAt(calls, steps::kBookClose, "EIO")}});
  EXPECT_EQ(result.status, 162);
  EXPECT_EQ(result.out, "Runtime error 162 at 0000:0254.\r\n");
  EXPECT_EQ(Data(), file);
}

}  // namespace
}  // namespace kalvet_test
