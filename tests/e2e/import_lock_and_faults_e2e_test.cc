// The import behind the book's lock, waiting for a delete's answer or ended by the break key, and
// each of its file operations made to fail once.
#include <gtest/gtest.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_trace.h"
#include "import_fixture.h"

namespace kalvet_test {
namespace {

// The calls of an import of the input into the book in dir, which must succeed, traced for the
// faults to be placed among them.
void TraceImport(const std::string& dir, const std::string& input, std::vector<TracedCall>* calls) {
  RunOptions options;
  options.dir = dir;
  options.terminal = false;
  options.stdin_data = input;
  ASSERT_EQ(RunTraced(options, calls, KALVET_IMPORT_FAULT_BINARY).status, 0);
}

TEST_F(Import, WaitsBehindADeletesQuestion) {
  MakeBook({"A19680501:to be deleted", "B19690501:kept"});
  // The delete holds the book while its question waits for the answer, which comes only once the
  // import waits for the book.
  std::mutex asked;
  std::condition_variable asked_changed;
  bool question_shown = false;
  std::thread deletion([&] {
    const RunResult result = RunChecked(dir_.path(), {"D0501,1"},
                                        {WaitFor(kQuestion),
                                         Do("tell the test",
                                            [&] {
                                              const std::lock_guard<std::mutex> lock(asked);
                                              question_shown = true;
                                              asked_changed.notify_all();
                                            }),
                                         WaitForLockWaiter(dir_.File("KALVET.DAT")), Send("y")});
    EXPECT_EQ(result.status, 0);
    const std::lock_guard<std::mutex> lock(asked);
    question_shown = true;  // a run that failed before its question must not leave the test waiting
    asked_changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(asked);
    asked_changed.wait(lock, [&] { return question_shown; });
  }
  const RunResult result = CompanionTest::Import(kHeader + "5,1,A,,2000,imported\r\n");
  deletion.join();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "kalvet-import: KALVET.DAT: waiting for another kalvet to finish with it\n");
  // The deletion came first: the import's note is the last A of what was left.
  EXPECT_EQ(Exported({}), "05-01 A  1 2000 imported\n05-01 B  2 1969 kept\n");
}

TEST_F(Import, TheBreakKeyEndsTheWaitWithTheBookUntouched) {
  MakeBook({"A19680501:kept"});
  const std::string book = Book();
  const LockHolder other_run(dir_.File("KALVET.DAT"));
  RunOptions options;
  options.program = KALVET_IMPORT_BINARY;
  options.dir = dir_.path();
  options.stdin_data = kHeader + "5,1,A,,2000,never\r\n";
  options.steps = {WaitForLockWaiter(dir_.File("KALVET.DAT")), Send("\x03")};
  const RunResult result = RunChecked(options);
  EXPECT_EQ(result.status, 128 + SIGINT);
  EXPECT_EQ(Book(), book);
}

// Each file operation of the import made to fail once: the file and what failed named on
// standard error, status 1, and the book as the failure left it.
// The import reads the 366 records; it writes the journal of the days it changes, flushes it, then
// writes the changed records and flushes them. A failure
// of the book's write puts the old records back: the book is as it was. A journal that cannot be
// written changes nothing: a change of many days never goes without it.
TEST_F(Import, FailedFileOperations) {
  MakeBook({"A19680501:kept"});
  const std::string book = Book();
  const std::string csv = kHeader + "5,1,B,,2000,new\r\n1,1,C,,2000,other\r\n";
  std::vector<TracedCall> calls;
  ASSERT_NO_FATAL_FAILURE(TraceImport(dir_.path(), csv, &calls));
  const char* const no_journal =
      "cannot make the journal beside it (the disk is full, or its folder may not be written); "
      "nothing was changed: make room there, or let its folder be written, and run again";
  const struct {
    StepOf step;
    const char* action;
    const char* err;        // empty: the import succeeds
    const char* done = "";  // the notes are in the book, but something failed after: said so
  } cases[] = {
      {steps::kRecordRead, "EIO", "input/output error while reading"},
      {steps::kLastRecordRead, "short", "the file ends too early"},
      {steps::kJournalMode, "EPERM", no_journal},
      {steps::kJournalWrite, "ENOSPC", no_journal},
      {steps::kJournalFlush, "EIO", no_journal},
      {steps::kRecordWrite, "ENOSPC", "no space left on the device"},
      {steps::Nth(steps::kRecordWrite, 2), "EROFS", "read-only file system"},
      {steps::kRecordFlush, "EIO", "input/output error while writing"},
      // The notes are on the disk: a run again would double them.
      {steps::kBookClose, "EIO", "",
       "the notes were added, but closing it failed: the system refused the operation"},
  };
  for (const auto& c : cases) {
    SetBook(book);
    const std::string fault = FaultAt(calls, c.step, c.action);
    SCOPED_TRACE(std::string(c.step.name) + " " + fault);
    const RunResult result =
        Companion(KALVET_IMPORT_FAULT_BINARY, {}, csv, {{"KALVET_FAULT", fault}});
    const bool fails = *c.err != '\0';
    EXPECT_EQ(result.status, fails ? 1 : 0) << fault;
    const std::string complaint = fails ? std::string("kalvet-import: KALVET.DAT: ") + c.err + "\n"
                                  : *c.done != '\0'
                                      ? std::string("kalvet-import: KALVET.DAT: ") + c.done + "\n"
                                      : "";
    EXPECT_EQ(result.err, complaint) << fault;
    EXPECT_EQ(result.out, "") << fault;
    if (fails) {
      EXPECT_EQ(Book(), book) << fault;
    } else {
      EXPECT_EQ(Exported({}), "01-01 C  1 2000 other\n05-01 A  1 1968 kept\n05-01 B  2 2000 new\n")
          << fault;
    }
  }
  // The same run without a fault adds both notes.
  SetBook(book);
  const RunResult result = Companion(KALVET_IMPORT_FAULT_BINARY, {}, csv);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Exported({}), "01-01 C  1 2000 other\n05-01 A  1 1968 kept\n05-01 B  2 2000 new\n");
}

// The changed days that follow each other in the book go in one write, each other one in its own;
// a write cut short anywhere puts back every record it may have reached.
TEST_F(Import, AdjacentChangedDaysInOneWrite) {
  MakeBook({"A19680101:kept"});
  const std::string book = Book();
  const std::string csv = kHeader + "1,1,B,,2000,a\r\n1,2,B,,2000,b\r\n1,3,B,,2000,c\r\n" +
                          "3,1,B,,2000,d\r\n12,31,B,,2000,e\r\n12,30,B,,2000,f\r\n";
  std::vector<TracedCall> calls;
  ASSERT_NO_FATAL_FAILURE(TraceImport(dir_.path(), csv, &calls));
  std::vector<std::pair<int64_t, size_t>> writes;
  for (const TracedCall& call : calls) {
    if (call.call == "write" && call.file == "KALVET.DAT") {
      writes.emplace_back(call.offset, call.bytes.size());
    }
  }
  const std::vector<std::pair<int64_t, size_t>> expected = {
      {0, 3 * kRecordSize}, {60 * kRecordSize, kRecordSize}, {364 * kRecordSize, 2 * kRecordSize}};
  EXPECT_EQ(writes, expected);
  const std::string imported = Book();
  for (const char* action : {"EIO", "short"}) {
    SetBook(book);
    const std::string fault = FaultAt(calls, steps::kRecordWrite, action);
    const RunResult result =
        Companion(KALVET_IMPORT_FAULT_BINARY, {}, csv, {{"KALVET_FAULT", fault}});
    EXPECT_EQ(result.status, 1) << fault;
    // A torn write, whose records cannot be put back at once, is repaired by the next run.
    EXPECT_EQ(RunChecked(dir_.path(), {"R0101"}).status, 0);
    const std::string left = Book() == book ? "as it was" : Book() == imported ? "all" : "mixed";
    if (*action == 'E') {
      EXPECT_EQ(left, "as it was") << fault;
    }
    EXPECT_NE(left, "mixed") << fault;
    EXPECT_FALSE(ReadFileBytes(dir_.File("KALVET.JNL"))) << fault;
  }
  SetBook(book);
  ASSERT_EQ(CompanionTest::Import(csv).status, 0);
  EXPECT_EQ(Book(), imported);
}

}  // namespace
}  // namespace kalvet_test
