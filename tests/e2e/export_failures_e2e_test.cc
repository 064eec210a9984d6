// What kalvet-export cannot do or refuses: a read-only book read and left alone, a file that is no
// day book, wrong command lines, its output failing or closed, and the book's lock waited for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "export_fixture.h"

namespace kalvet_test {
namespace {

// Each format is run against the same book, and the bytes and the modification time are compared
// only once, after the last run, so a change made by any of the three would show.
TEST_F(Export, ReadsAReadOnlyBookAndChangesNothing) {
  ASSERT_EQ(chmod(dir_.File("KALVET.DAT").c_str(), 0444), 0);
  const std::string before = Book();
  struct stat status_before {};
  ASSERT_EQ(stat(dir_.File("KALVET.DAT").c_str(), &status_before), 0);
  for (const char* format : {"--format=text", "--format=csv", "--format=ics"}) {
    const RunResult result = Companion(KALVET_EXPORT_BINARY, {format}, "", {}, true);
    EXPECT_EQ(result.status, 0) << format << result.err;
    EXPECT_NE(result.out, "") << format;
  }
  struct stat status_after {};
  ASSERT_EQ(stat(dir_.File("KALVET.DAT").c_str(), &status_after), 0);
  EXPECT_EQ(Book(), before);
  // Seconds alone would miss a rewrite of identical bytes within the same second, so the
  // nanoseconds are compared as well.
  EXPECT_EQ(status_after.st_mtim.tv_sec, status_before.st_mtim.tv_sec);
  EXPECT_EQ(status_after.st_mtim.tv_nsec, status_before.st_mtim.tv_nsec);
}

TEST_F(Export, NotADayBook) {
  // 128000 bytes are exactly 100 records of 1280, so no record is cut in half: the refusal rests
  // on the total, which has to reach 366 * 1280 = 468480.
  ASSERT_TRUE(WriteFileBytes(dir_.File("short.dat"), EmptyFile().substr(0, 128000)));
  ASSERT_EQ(mkdir(dir_.File("folder").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFileBytes(dir_.File("secret.dat"), EmptyFile()));
  // With mode 0 the file is a complete day book that cannot be opened; root's override of
  // permission bits would make this case read it instead.
  ASSERT_EQ(chmod(dir_.File("secret.dat").c_str(), 0), 0);
  // Four bytes beyond the full size are accepted. The book holds no notes, so its text export is
  // empty.
  ASSERT_TRUE(WriteFileBytes(dir_.File("long.dat"), EmptyFile() + "more"));
  const struct {
    const char* file;
    std::string err;
  } cases[] = {
      {"missing.dat", "kalvet-export: missing.dat: cannot open: no such file\n"},
      {"nowhere/KALVET.DAT", "kalvet-export: nowhere/KALVET.DAT: cannot open: no such file\n"},
      {"short.dat",
       "kalvet-export: short.dat: not a day book: 128000 bytes, where a day book has 468480\n"},
      {"folder", "kalvet-export: folder: not a day book: not a regular file\n"},
      {"secret.dat", "kalvet-export: secret.dat: cannot open: permission denied\n"},
  };
  for (const auto& c : cases) {
    // CSV begins with a header line, so the empty output checked below also shows that nothing was
    // written before the file was refused.
    const RunResult result =
        Companion(KALVET_EXPORT_BINARY, {"--format=csv", c.file}, "", {}, true);
    EXPECT_EQ(result.status, 1) << c.file;
    EXPECT_EQ(result.err, c.err) << c.file;
    EXPECT_EQ(result.out, "") << c.file;
  }
  // A longer book is read as kalvet reads it.
  EXPECT_EQ(Exported({"long.dat"}), "");
  // Without a name: KALVET.DAT, here none.
  ASSERT_EQ(unlink(dir_.File("KALVET.DAT").c_str()), 0);
  // Exported() would fail the test on a nonzero status, hence the plain run. The name has to be
  // qualified: inside the fixture, Export alone names the class.
  const RunResult result = CompanionTest::Export();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-export: KALVET.DAT: cannot open: no such file\n");
}

TEST_F(Export, WrongCommandLines) {
  // Each message is only the middle of what is expected; the loop below adds the program's name in
  // front and the hint about --help behind.
  std::vector<CommandLineRefusal> cases = {
      {{"--format=xml"}, "unknown format 'xml': one of text, csv, ics, json"},
      {{"--format"}, "option '--format' needs a value"},
      {{"--from=0230"}, "--from=0230: not a day of the year (MMDD, or today)"},
      {{"--from=501"}, "--from=501: not a day of the year (MMDD, or today)"},
      {{"--days=0"}, "--days=0: not a number of days from 1 on"},
      {{"--days=7x"}, "--days=7x: not a number of days from 1 on"},
      {{"--encoding=NO-SUCH-SET"},
       kBuiltinCharsetsOnly ? NotConverted("NO-SUCH-SET") : "unknown character set 'NO-SUCH-SET'"},
      {{"--format=ics", "--encoding=CP932"}, "--encoding=CP932: ics is always written in UTF-8"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"-f", "csv"}, "unknown option '-f'"},
      {{"a.dat", "b.dat"}, "more than one FILE: 'b.dat'"},
      {{"--bom", "--encoding=CP932"}, "--bom: a byte order mark is for UTF-8, not for CP932"},
      {{"--format=ics", "--bom"}, "--bom: ics is written without a byte order mark"},
      {{"--format=json", "--encoding=EUC-JP"},
       "--encoding=EUC-JP: json is always written in UTF-8"},
      {{"--format=json", "--bom"}, "--bom: json is written without a byte order mark"},
      {{"--book=a", "b"}, "more than one FILE: 'b'"},
      {{"a", "--book=b"}, "more than one FILE: 'b'"},
      {{"--bom=yes"}, "unknown option '--bom=yes'"},
  };
  for (const CommandLineRefusal& refusal : EncodingRefusals()) cases.push_back(refusal);
  const std::string before = Book();
  for (const auto& c : cases) {
    const RunResult result = CompanionTest::Export(c.args);
    // A wrong command line gives 2, while a book or an output that fails gives 1.
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, "kalvet-export: " + c.message +
                              "\nTry 'kalvet-export --help' for more information.\n");
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(Book(), before);
  const RunResult help = CompanionTest::Export({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, 20), "Usage: kalvet-export");
  const RunResult short_help = CompanionTest::Export({"-h"});
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(short_help.out, help.out);
  // A file named like an option follows "--".
  EXPECT_EQ(CompanionTest::Export({"--", "-h"}).err,
            "kalvet-export: -h: cannot open: no such file\n");
  const RunResult version = CompanionTest::Export({"--version"});
  EXPECT_EQ(version.out, "kalvet-export (kalvet) 1.0.0\n");
}

TEST_F(Export, FailingAndClosedOutput) {
  // A full disk is a failure; a reader that has gone after the first line is none.
  RunOptions options;
  options.program = "/bin/sh";
  // sh takes the first argument after the script as $0, so the program's path needs no quoting
  // inside the script. Every write to /dev/full fails with ENOSPC.
  options.args = {"-c", "\"$0\" >/dev/full", KALVET_EXPORT_BINARY};
  options.dir = dir_.path();
  options.terminal = false;
  RunResult result = RunChecked(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-export: standard output: no space left on the device\n");

  // The output must outgrow the pipe, or the export could finish before head leaves. 366 days of
  // 20 notes at 77 bytes a line make 563640 bytes, against the 64 KiB a Linux pipe holds by
  // default.
  std::string many = EmptyFile();
  std::vector<std::string> slots(20, Slot(1, 2000, std::string(60, 'n')));
  for (size_t day = 0; day < 366; ++day)
    many.replace(day * kRecordSize, kRecordSize, RecordOf(slots));
  SetBook(many);
  // A pipeline reports the status of head, so the subshell saves the export's own in a file. Death
  // by SIGPIPE would appear there as 128 + 13 = 141 instead of 0.
  options.args = {"-c", "(\"$0\"; echo $? >status) 2>err | head -n 1", KALVET_EXPORT_BINARY};
  result = RunChecked(options);
  EXPECT_EQ(result.out, "01-01 A  1 2000 " + std::string(60, 'n') + "\n");
  EXPECT_EQ(File("status"), "0\n");
  EXPECT_EQ(File("err"), "");

  // Started with standard output closed.
  options.args = {"-c", "\"$0\" >&-", KALVET_EXPORT_BINARY};
  result = RunChecked(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-export: standard output: bad file descriptor\n");
}

TEST_F(Export, WaitsBehindAnAddAndTheBreakKeyEndsTheWait) {
  // Another run holds the book, as an add would: the export says so once and waits.
  {
    // The constructor returns only after the child has reported its lock, so the export cannot get
    // to the book first.
    LockHolder other_run(dir_.File("KALVET.DAT"));
    RunOptions options;
    options.program = KALVET_EXPORT_BINARY;
    options.dir = dir_.path();
    options.terminal = false;
    // The order matters: releasing before the export is seen blocked in /proc/locks could let it
    // through without its notice.
    options.steps = {WaitForLockWaiter(dir_.File("KALVET.DAT")), other_run.ReleaseStep()};
    const RunResult result = RunChecked(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, Lines(kCraftedLines));
    EXPECT_EQ(result.err,
              "kalvet-export: KALVET.DAT: waiting for another kalvet to finish with it\n");
  }
  // Ctrl-C on the terminal ends the wait at once, with the status of the interrupt.
  const LockHolder other_run(dir_.File("KALVET.DAT"));
  RunOptions options;
  options.program = KALVET_EXPORT_BINARY;
  options.args = {"--format=csv"};
  options.dir = dir_.path();
  // This lock is held until the test ends, so only the interrupt can end the run. Ctrl-C is sent
  // once the export is blocked, so that it interrupts the wait and not the startup.
  options.steps = {WaitForLockWaiter(dir_.File("KALVET.DAT")), Send("\x03")};
  const RunResult result = RunChecked(options);
  EXPECT_EQ(result.status, 128 + SIGINT);
  // Not even the CSV header is out, so the lock is waited for before anything is written.
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace kalvet_test
