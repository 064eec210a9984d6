// The book's real file failures: a missing, short or longer book, a directory or a FIFO in its
// place, a read-only book, a full disk, and standard descriptors closed at the start, whose numbers
// the book must never take.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "store_fixture.h"

namespace kalvet_test {
namespace {

TEST_F(Store, RealFileFailures) {
  // No file: every command but the creation reports it and creates nothing.
  for (const char* word : {"R0501", "A19680501:x", "D0501,1"}) {
    const RunResult result = Kalvet({word});
    EXPECT_EQ(result.status, 1) << word;
    EXPECT_EQ(result.console, (word[0] == 'A' ? "" : kBanner) + kNotFound) << word;
    EXPECT_FALSE(ReadFileBytes(dir_.File("KALVET.DAT")));
  }

  // A short file serves the records it holds whole.
  SetData(EmptyFile().substr(0, 128000));
  Succeeds({"R0409"}, kBanner);  // record 99
  Succeeds({"A19680409:x"});
  const std::string short_file = Data();
  for (const char* word : {"R0410", "A19680410:x", "D0410,1"}) {
    const RunResult result = Kalvet({word});
    EXPECT_EQ(result.status, 100) << word;
    EXPECT_EQ(result.out, "Runtime error 100 at 0000:0234.\r\n") << word;
    EXPECT_EQ(Data(), short_file);
  }
  SetData("");
  RunResult result = Kalvet({"R0101"});
  EXPECT_EQ(result.status, 100);
  EXPECT_EQ(result.console, kBanner);

  // A longer file works, and its extra bytes are never touched.
  SetData(EmptyFile() + "tail");
  Succeeds({"A19681231:x"});
  EXPECT_EQ(Data().substr(kFileSize), "tail");

  // A directory of that name cannot be opened or created.
  ASSERT_EQ(unlink(dir_.File("KALVET.DAT").c_str()), 0);
  ASSERT_EQ(mkdir(dir_.File("KALVET.DAT").c_str(), 0755), 0);
  result = Kalvet({"R0501"});
  EXPECT_EQ(result.console, kBanner + kNotFound);
  result = Kalvet({"NEW"});
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.console, kBanner);
  EXPECT_EQ(result.out, "Runtime error 005 at 0000:0210.\r\n");

  // A FIFO of that name: the open does not wait for a writer, and the positioning fails.
  ASSERT_EQ(rmdir(dir_.File("KALVET.DAT").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.File("KALVET.DAT").c_str(), 0644), 0);
  for (const char* word : {"R0501", "A19680501:x", "D0501,1"}) {
    result = Kalvet({word});
    EXPECT_EQ(result.status, 162) << word;
    EXPECT_EQ(result.console, word[0] == 'A' ? "" : kBanner) << word;
    EXPECT_EQ(result.out, "Runtime error 162 at 0000:0230.\r\n") << word;
  }
}

// A book of mode 0444, for a user whom the permissions bind: the list reads it; adding and
// deleting need it writable (report 5), and the creation cannot empty it.
TEST_F(Store, ReadOnlyBookCanBeListed) {
  const std::string book = FileWithDay(kMay1, RecordOf({Slot(1, 1968, "kept")}));
  SetData(book);
  ASSERT_EQ(chmod(dir_.File("KALVET.DAT").c_str(), 0444), 0);
  const struct {
    const char* word;
    int status;
    std::string console;
    std::string out;
  } cases[] = {
      {"R0501", 0, kBanner + Line("A [ 1] 1968. 5. 1:kept"), ""},
      {"r0502", 0, kBanner, ""},
      {"A19680501:x", 1, kNotFound, ""},
      {"D0501,1", 1, kBanner + kNotFound, ""},
      {"NEW", 5, kBanner, "Runtime error 005 at 0000:0210.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    RunOptions options;
    options.args = {c.word};
    options.dir = dir_.path();
    options.without_capabilities = true;
    const RunResult result = RunChecked(options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.console, c.console);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(Data(), book);
  }
}

// Started with standard input, output or error closed, the data file must not take the closed
// descriptor's number: the console, the runtime error line and the key reads stay off the file.
// May 2, the record after the one read, holds a note "yes" that a key read from the file would
// take as the answer.
TEST_F(Store, ClosedStandardDescriptorsNeverReachTheFile) {
  std::string book = FileWithDay(kMay1, RecordOf({Slot(1, 1968, "kept")}));
  book.replace((kMay1 + 1) * kRecordSize, kRecordSize, RecordOf({Slot(1, 2000, "yes")}));
  std::string deleted = book;
  deleted.replace(kMay1 * kRecordSize, kRecordSize, RecordOf({Slot(0, 1968, "kept")}));
  const std::string short_book = EmptyFile().substr(0, 100 * kRecordSize);
  const std::string asked = kBanner + Line("A [ 1] 1968. 5. 1:kept") + kQuestion;
  const struct {
    std::vector<int> closed;
    bool terminal;
    std::string word;
    std::string keys;  // typed at the question, or standard input without a terminal
    bool short_file;   // a file of 100 records, so that the read of April 10 fails
    int status;
    std::string shown;  // on the terminal, or on standard error without one
    const std::string* left;
  } cases[] = {
      {{0}, true, "D0501,1", "y", false, 0, asked, &deleted},
      {{0}, false, "D0501,1", "", false, 0, asked, &book},
      {{0, 1}, true, "D0501,1", "n", false, 0, asked, &book},
      {{0, 1}, false, "D0501,1", "", false, 0, asked, &book},
      {{1}, true, "A19680410:x", "", true, 100, "", &short_book},
      {{1}, false, "A19680410:x", "", true, 100, "", &short_book},
      {{1}, false, "R0410", "", true, 100, kBanner, &short_book},
      {{2}, true, "R0501", "", false, 0, kBanner + Line("A [ 1] 1968. 5. 1:kept"), &book},
      {{2}, false, "R0501", "", false, 0, "", &book},
      {{2}, false, "D0501,1", "n", false, 0, "", &book},
      {{0, 1, 2}, false, "D0501,1", "", false, 0, "", &book},
  };
  for (const auto& c : cases) {
    std::string closed;
    for (const int fd : c.closed) closed += std::to_string(fd) + " ";
    SCOPED_TRACE(closed + "closed, " + (c.terminal ? "terminal, " : "no terminal, ") + c.word);
    SetData(c.short_file ? short_book : book);
    RunOptions options;
    options.args = {c.word};
    options.dir = dir_.path();
    options.terminal = c.terminal;
    options.closed_fds = c.closed;
    if (c.terminal && !c.keys.empty()) options.steps = Answer(c.keys);
    if (!c.terminal) options.stdin_data = c.keys;
    const RunResult result = RunChecked(options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(c.terminal ? result.console : result.err, c.shown);
    if (c.terminal) {
      EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Data(), *c.left);
  }
}

TEST_F(Store, CreateOnAFullDisk) {
  ASSERT_EQ(symlink("/dev/full", dir_.File("KALVET.DAT").c_str()), 0);
  const RunResult result = Kalvet({"NEW"});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.console, kBanner);
  EXPECT_EQ(result.out, "Runtime error 101 at 0000:0218.\r\n");
}

}  // namespace
}  // namespace kalvet_test
