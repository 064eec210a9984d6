// What kalvet-sync refuses, each with its real cause and the book and the folder untouched: wrong
// command lines, a folder or a book whose name is a loop of symbolic links or another file, a
// missing book; and a calendar file at the size limit and one byte over it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "companion_support.h"
#include "sync_support.h"

namespace kalvet_test {
namespace {

class SyncRefusals : public CompanionTest {
 protected:
  RunResult Sync(std::vector<std::string> args) {
    return Companion(KALVET_SYNC_BINARY, std::move(args), "", {{"LANGUAGE", "C"}});
  }
};

TEST_F(SyncRefusals, EachSaysItsRealCause) {
  MakeBook({"A20000501:kept"});
  const std::string book = Book();
  ASSERT_EQ(mkdir(dir_.File("cal").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFileBytes(dir_.File("notes.txt"), "not a folder\n"));
  ASSERT_EQ(symlink("loop", dir_.File("loop").c_str()), 0);
  ASSERT_EQ(symlink("there", dir_.File("back").c_str()), 0);
  ASSERT_EQ(symlink("back", dir_.File("there").c_str()), 0);
  const std::string usage = "\nTry 'kalvet-sync --help' for more information.\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{}, 2, "no DIR named" + usage},
      {{"cal", "cal"}, 2, "more than one DIR: 'cal'" + usage},
      {{"-", "-"}, 2, "more than one DIR: '-'" + usage},
      {{"missing"}, 1, "missing: cannot open: no such file\n"},
      {{"notes.txt"}, 1, "notes.txt: cannot open: not a folder\n"},
      {{"loop"}, 1, "loop: cannot open: a loop of symbolic links\n"},
      {{"there"}, 1, "there: cannot open: a loop of symbolic links\n"},
      {{"loop/"}, 1, "loop/: cannot open: a loop of symbolic links\n"},
      {{"--book=loop", "cal"}, 1, "loop: cannot open: a loop of symbolic links\n"},
      {{"--book=cal", "cal"}, 1, "cal: not a day book: not a regular file\n"},
      {{"--book=none.dat", "cal"},
       1,
       "none.dat: cannot open: no such file; 'kalvet NEW' makes an empty day book\n"},
  };
  for (const auto& c : cases) {
    const std::string named = c.args.empty() ? "(none)" : c.args[0];
    const RunResult result = Sync(c.args);
    EXPECT_EQ(result.status, c.status) << named;
    EXPECT_EQ(result.err, "kalvet-sync: " + c.err) << named;
    EXPECT_EQ(result.out, "") << named;
    EXPECT_EQ(Book(), book) << named;
    EXPECT_TRUE(FolderEvents(dir_.File("cal")).empty()) << named;
  }
}

// A file of exactly the largest size a calendar's file may have is synced; one byte more is left
// as it is, and said so.
TEST_F(SyncRefusals, AFileOfExactlyTheLimitIsSynced) {
  MakeBook({});
  ASSERT_EQ(mkdir(dir_.File("cal").c_str(), 0755), 0);
  auto event = [](const std::string& uid, const std::string& summary, size_t size) {
    const std::string head =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
        "\r\nDTSTAMP:20000101T000000Z\r\nDTSTART;VALUE=DATE:20000501\r\nSUMMARY:" + summary +
        "\r\nX-PAD:";
    const std::string tail = "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
  };
  constexpr size_t kLargest = size_t{1} << 20;
  ASSERT_TRUE(WriteFileBytes(dir_.File("cal/largest.ics"), event("a@test", "largest", kLargest)));
  ASSERT_TRUE(WriteFileBytes(dir_.File("cal/larger.ics"), event("b@test", "larger", kLargest + 1)));
  const RunResult result = Sync({"cal"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "kalvet-sync: cal/larger.ics: larger than 1 MiB; left as it is, and not "
            "synced\n");
  const RunResult listed = RunChecked(dir_.path(), {"R0501"});
  EXPECT_EQ(listed.console, kBanner + "A [ 1] 2000. 5. 1:largest\r\n");
}

}  // namespace
}  // namespace kalvet_test
