// kalvet-sync where one folder serves two books, where a book is made anew, where the record
// cannot be read and where a file's name holds control bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "companion_support.h"
#include "sync_support.h"

namespace kalvet_test {
namespace {

// Books in directories of their own beside one calendar folder "cal".
class Books {
 public:
  std::string Dir(int book) const { return dir_.File("b" + std::to_string(book)); }
  std::string Folder() const { return dir_.File("cal"); }
  std::string Book(int book) const { return ReadFileBytes(Dir(book) + "/KALVET.DAT").value_or(""); }
  void Make(int books) const {
    std::filesystem::create_directory(Folder());
    for (int book = 1; book <= books; ++book) {
      std::filesystem::create_directory(Dir(book));
      Kalvet(book, "NEW");
    }
  }
  void Kalvet(int book, const std::string& command) const {
    if (command[0] == 'D') {
      RunChecked(Dir(book), {command}, {WaitFor(kQuestion), WaitForKeyWait(), Send("y")});
    } else {
      EXPECT_EQ(RunChecked(Dir(book), {command}).console, command == "NEW" ? kBanner : "");
    }
  }
  RunResult Sync(int book, std::vector<Step> steps = {}, RunOptions options = {}) const {
    options.program = KALVET_SYNC_BINARY;
    options.args = {"../cal"};
    options.dir = Dir(book);
    options.env.push_back({"LANGUAGE", "C"});
    options.terminal = false;
    options.steps = std::move(steps);
    return RunChecked(std::move(options));
  }
  // Every .ics file of the folder is one event, and the events are these.
  void ExpectFolder(const std::vector<std::string>& events) const {
    for (const auto& [name, bytes] : FolderBytes(Folder())) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".ics") continue;
      EXPECT_EQ(bytes.rfind("BEGIN:VCALENDAR\r\n", 0), 0u) << name;
      EXPECT_EQ(bytes.find("BEGIN:VEVENT"), bytes.rfind("BEGIN:VEVENT")) << name;
    }
    EXPECT_EQ(FolderEvents(Folder()), events);
  }

 private:
  TempDir dir_;
};

// How many runs wait for the lock of the file or folder: the "->" lines of /proc/locks naming
// its device and inode.
int LockWaiters(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return 0;
  char file[64];
  snprintf(file, sizeof file, " %02x:%02x:%llu ", major(status.st_dev), minor(status.st_dev),
           static_cast<unsigned long long>(status.st_ino));
  const std::string locks = ReadFileBytes("/proc/locks").value_or("");
  int waiters = 0;
  for (size_t start = 0; start < locks.size();) {
    size_t end = locks.find('\n', start);
    if (end == std::string::npos) end = locks.size();
    const std::string line = locks.substr(start, end - start);
    if (line.find(" -> ") != std::string::npos && line.find(file) != std::string::npos) ++waiters;
    start = end + 1;
  }
  return waiters;
}

// Two books synced with one folder at the same moment (two cron jobs): the folder's lock makes
// one wait, and says so, whichever it is; then each book's adds and deletes reach the other
// through the folder, and after two more rounds each holds every note once, each file an event.
TEST(SyncShared, TwoBooksOneFolder) {
  Books books;
  books.Make(2);
  books.Kalvet(1, "A19680501:birthday");
  books.Kalvet(1, "B20010601:one");
  books.Kalvet(2, "C20100701:two");
  {
    // Both started while the folder is held, then let go together.
    LockHolder holder(books.Folder());
    auto first = std::async(std::launch::async, [&] { return books.Sync(1); });
    RunResult second = books.Sync(2, {WaitUntil("both syncs waiting for the folder",
                                                [&] { return LockWaiters(books.Folder()) == 2; }),
                                      holder.ReleaseStep()});
    RunResult first_result = first.get();
    // The one that goes first finds no record; the other finds the first book's part only.
    const std::string waiting =
        "kalvet-sync: ../cal: waiting for another kalvet-sync to finish with it\n";
    const std::string no_part =
        "kalvet-sync: ../cal/.kalvet-sync: the record of the last sync was made with another "
        "book; the book and the folder are merged as at a first sync, nothing deleted\n";
    EXPECT_EQ(first_result.status, 0) << first_result.err;
    EXPECT_EQ(second.status, 0) << second.err;
    std::vector<std::string> errs = {first_result.err, second.err};
    std::sort(errs.begin(), errs.end());
    EXPECT_EQ(errs, (std::vector<std::string>{waiting, waiting + no_part}));
  }
  const std::vector<std::string> all = {"0501 A 1968 birthday", "0601 B 2001 one",
                                        "0701 C 2010 two"};
  for (int round = 0; round < 2; ++round) {
    for (int book = 1; book <= 2; ++book) EXPECT_EQ(books.Sync(book).status, 0);
  }
  for (int book = 1; book <= 2; ++book) EXPECT_EQ(BookNotes(books.Book(book)), all) << book;
  books.ExpectFolder(AsEvents(all));

  // A delete in one book and an add in the other reach both.
  books.Kalvet(1, "D0501,1");
  books.Kalvet(2, "A20200101:new");
  for (int round = 0; round < 2; ++round) {
    for (int book = 1; book <= 2; ++book) {
      const RunResult result = books.Sync(book);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
    }
  }
  const std::vector<std::string> after = {"0101 A 2020 new", "0601 B 2001 one", "0701 C 2010 two"};
  for (int book = 1; book <= 2; ++book) EXPECT_EQ(BookNotes(books.Book(book)), after) << book;
  books.ExpectFolder(AsEvents(after));
}

// A book made anew (NEW twice, which may give the new book the old one's file number back, or
// the book emptied in place, as a backup copied over it) is never taken for the book of the last
// sync: the folder keeps every file, and the book gets the notes back.
TEST(SyncShared, ABookMadeAnewNeverEmptiesTheFolder) {
  const std::string another_book =
      "kalvet-sync: ../cal/.kalvet-sync: the record of the last sync was made with another book; "
      "the book and the folder are merged as at a first sync, nothing deleted\n";
  const std::string none_of_its_notes =
      "kalvet-sync: ../cal/.kalvet-sync: the book holds none of the notes of the last sync (a new "
      "book?); the book and the folder are merged as at a first sync, nothing deleted\n";
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "emptied in place" : "NEW twice");
    Books books;
    books.Make(1);
    books.Kalvet(1, "A19680501:birthday");
    books.Kalvet(1, "B20010601:one");
    books.Kalvet(1, "C20100701:two");
    ASSERT_EQ(books.Sync(1).status, 0);
    const auto folder = FolderContent(books.Folder());
    const std::vector<std::string> notes = BookNotes(books.Book(1));
    if (in_place) {
      ASSERT_TRUE(WriteFileBytes(books.Dir(1) + "/KALVET.DAT", EmptyFile()));
    } else {
      books.Kalvet(1, "NEW");
      books.Kalvet(1, "NEW");
    }
    const RunResult result = books.Sync(1);
    EXPECT_EQ(result.status, 0) << result.err;
    if (in_place) {
      EXPECT_EQ(result.err, none_of_its_notes);
    } else {
      EXPECT_TRUE(result.err == another_book || result.err == none_of_its_notes) << result.err;
    }
    EXPECT_EQ(FolderContent(books.Folder()), folder);
    EXPECT_EQ(BookNotes(books.Book(1)), notes);
  }
}

// A record that is there but cannot be read stops the sync before anything changes: taken as
// none, a note deleted on the phone would come back.
TEST(SyncShared, AnUnreadableRecordChangesNothing) {
  Books books;
  books.Make(1);
  books.Kalvet(1, "A19680501:birthday");
  books.Kalvet(1, "B20010601:one");
  ASSERT_EQ(books.Sync(1).status, 0);
  // Deleted on the phone; the record then made unreadable.
  for (const auto& [name, bytes] : FolderBytes(books.Folder())) {
    if (bytes.find("SUMMARY:one") != std::string::npos) {
      std::filesystem::remove(books.Folder() + "/" + name);
    }
  }
  const std::string record = books.Folder() + "/.kalvet-sync";
  ASSERT_EQ(chmod(record.c_str(), 0), 0);
  const std::string book = books.Book(1);
  const auto folder = FolderFacts(books.Folder());
  RunOptions bound;
  bound.without_capabilities = true;
  const RunResult result = books.Sync(1, {}, bound);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kalvet-sync: ../cal/.kalvet-sync: the record of the last sync cannot be read "
            "(permission denied); nothing was synced: let it be read, or remove it for a first "
            "sync\n");
  EXPECT_EQ(books.Book(1), book);
  EXPECT_EQ(FolderFacts(books.Folder()), folder);
  // Readable again, the deletion on the phone reaches the book.
  ASSERT_EQ(chmod(record.c_str(), 0644), 0);
  EXPECT_EQ(books.Sync(1, {}, bound).status, 0);
  EXPECT_EQ(BookNotes(books.Book(1)), std::vector<std::string>{"0501 A 1968 birthday"});
}

// A file whose name holds control bytes (a terminal title, a bell) is named in a message with
// them shown as text.
TEST(SyncShared, ControlBytesOfANameNeverReachTheTerminal) {
  Books books;
  books.Make(1);
  const std::string name = "\x1b]0;owned\x07\x1b[2J.ics";
  // What the import would refuse: bytes that are no UTF-8.
  ASSERT_TRUE(
      WriteFileBytes(books.Folder() + "/" + name, PhoneEvent("x", "19900704", kYearly, "caf\xe9")));
  const RunResult result = books.Sync(1);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\x07'), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("../cal/\\x1B]0;owned\\x07\\x1B[2J.ics: "), std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace kalvet_test
