// The journal a crash leaves is rolled back by the next run of any command, under the lock and
// before it reads; where the book may only be read, the list reads around it. A journal that is cut
// short, damaged, another book's or left behind by a book replaced since is never applied, and the
// creation of a new book never lets one be rolled back over it.
#include "journal_fixture.h"

namespace kalvet_test {
namespace {

// A record torn by a crash is put back by the next run of any command, before it reads: a list
// shows the old day, an add or a delete works on it.
TEST_F(Journal, TornRecordIsRepairedByTheNextRun) {
  const struct {
    const char* word;
    std::string keys;
    std::string day;  // the day after the repairing run
    std::string console;
  } next_runs[] = {
      {"R0501", "", kOldDay, kOldListing},
      {"B20000501:later", "",
       [] {
         std::vector<std::string> slots = OldSlots();
         slots.insert(slots.begin() + 11, Slot(2, 2000, "later"));
         return RecordOf(slots);
       }(),
       ""},
      {"D0501,12", "y",
       [] {
         std::vector<std::string> slots = OldSlots();
         slots.back()[0] = 0;
         return RecordOf(slots);
       }(),
       kBanner + "C [12] 2000. 5. 1:c\r\n" + kQuestion},
  };
  for (const Change& change : kChanges) {
    for (const auto& next : next_runs) {
      SCOPED_TRACE(std::string(change.name) + " torn, then " + next.word);
      SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
      ASSERT_NO_FATAL_FAILURE(TearChange(dir_.path(), change));
      ASSERT_TRUE(JournalThere(dir_.path()));
      const RunResult result = Kalvet(dir_.path(), next.word, next.keys);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, next.console);
      EXPECT_EQ(Book(), FileWithDay(kMay1, next.day));
      EXPECT_FALSE(JournalThere(dir_.path()));
    }
  }
}

// A journal is applied only where it is whole and the book still holds its days as old, new or a
// mix of the two at sectors: then the old day is put back, as in a directory copied whole with its
// journal. One of ours that is not whole (never durable, so the book was never touched under it)
// or that the book has moved on from (a book replaced since) is removed and never applied, so
// that the next change has its own journal again.
TEST_F(Journal, DamagedForeignAndIncompleteJournals) {
  const TempDir other;
  SetBook(other.path(), FileWithDay(kMay1, kOldDay));
  ASSERT_NO_FATAL_FAILURE(TearChange(other.path(), kChanges[0]));
  const std::string torn = Book(other.path());
  const std::string hot = ReadFileBytes(JournalFile(other.path())).value();
  // A backup of the book with another note on the day, copied over it after the crash.
  const std::string backup = FileWithDay(kMay1, [] {
    std::vector<std::string> slots = OldSlots();
    slots.push_back(Slot(3, 2001, "backup"));
    return RecordOf(slots);
  }());

  std::string damaged = hot;
  damaged[100] = static_cast<char>(damaged[100] ^ 1);
  std::string old_format = hot;
  old_format[7] = '1';
  enum class Left { kRepaired, kRemoved };
  enum class Legacy { kNo, kOfThisBook, kOfAnotherFile };  // made for the book as it is set
  const struct {
    const char* name;
    std::string journal;
    std::string book;
    Left left;
    Legacy legacy = Legacy::kNo;
  } cases[] = {
      {"damaged", damaged, torn, Left::kRemoved},
      // The other book's journal beside a copy of that book, as cp -a copies the directory.
      {"copied with its book", hot, torn, Left::kRepaired},
      {"cut short in its records", hot.substr(0, 1000), torn, Left::kRemoved},
      {"cut short in its header", hot.substr(0, 20), torn, Left::kRemoved},
      {"empty", "", torn, Left::kRemoved},
      {"zero-filled at its full length", std::string(hot.size(), '\0'), torn, Left::kRemoved},
      {"of another format", old_format, torn, Left::kRemoved},
      {"longer than any journal", hot + std::string(1 << 20, 'x'), torn, Left::kRemoved},
      {"with a day out of range", CraftJournal(400, kOldDay, kChanges[0].new_day), torn,
       Left::kRemoved},
      {"of a book replaced since", hot, backup, Left::kRemoved},
      // An earlier build's journal, left by a crash before the upgrade: it holds no new records,
      // so nothing tells the torn day from a book replaced since, and it is never applied.
      {"of the earlier format, of this book", "", torn, Left::kRemoved, Legacy::kOfThisBook},
      {"of the earlier format, of another file", "", torn, Left::kRemoved, Legacy::kOfAnotherFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetBook(dir_.path(), c.book);
    const std::string journal =
        c.legacy == Legacy::kNo ? c.journal
                                : CraftLegacyJournal(dir_.path() + "/KALVET.DAT", kMay1, kOldDay,
                                                     c.legacy == Legacy::kOfThisBook ? 0 : 1);
    ASSERT_TRUE(WriteFileBytes(JournalFile(dir_.path()), journal));
    const RunResult result = Kalvet(dir_.path(), "R0501");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Book(), c.left == Left::kRepaired ? FileWithDay(kMay1, kOldDay) : c.book);
    EXPECT_FALSE(JournalThere(dir_.path()));
    // The next change has its journal again.
    EXPECT_NO_FATAL_FAILURE(ExpectJournaledChange(dir_.path(), "C20200501:later"));
  }
  // The journal is applied to its own book.
  EXPECT_EQ(Kalvet(other.path(), "R0501").err, kOldListing);
  EXPECT_EQ(Book(other.path()), FileWithDay(kMay1, kOldDay));
}

// A book copied back from a backup after a crash (rm, then cp: the copy may even get the same
// inode) is never rolled back by the crashed change's journal, whichever command comes next; the
// journal, being obsolete, is removed.
TEST_F(Journal, BackupCopiedBackIsNotRolledBack) {
  const std::string backup = FileWithDay(kMay1, [] {
    std::vector<std::string> slots = OldSlots();
    slots.push_back(Slot(3, 2001, "backup"));
    return RecordOf(slots);
  }());
  const struct {
    const char* word;
    std::string keys;
    int status;
  } next_runs[] = {{"R0501", "", 0}, {"B20000501:later", "", 0}, {"D0501,1", "y", 0}};
  for (const Change& change : kChanges) {
    for (const auto& next : next_runs) {
      SCOPED_TRACE(std::string(change.name) + " torn, backup copied back, then " + next.word);
      SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
      ASSERT_NO_FATAL_FAILURE(TearChange(dir_.path(), change));
      ASSERT_EQ(unlink((dir_.path() + "/KALVET.DAT").c_str()), 0);
      SetBook(dir_.path(), backup);
      const RunResult result = Kalvet(dir_.path(), next.word, next.keys);
      EXPECT_EQ(result.status, next.status);
      EXPECT_FALSE(JournalThere(dir_.path()));
      // The backup's own note is still there: the day was not rolled back to the crash's old one.
      const std::string day = Book().substr(kMay1 * kRecordSize, kRecordSize);
      EXPECT_NE(day.find("backup"), std::string::npos);
      if (std::string(next.word) == "R0501") {
        EXPECT_EQ(Book(), backup);
        EXPECT_NE(result.err.find("C [13] 2001. 5. 1:backup"), std::string::npos) << result.err;
      }
    }
  }
}

// The list repairs under an exclusive lock: where another run holds the book, even one that only
// reads it, the list says so once, after the banner, waits, then repairs and lists the old day.
TEST_F(Journal, ListsRepairWaitsWithTheNotice) {
  const struct {
    const char* holder;
    int operation;
  } holders[] = {{"another list", LOCK_SH}, {"another change", LOCK_EX}};
  for (const auto& h : holders) {
    SCOPED_TRACE(h.holder);
    SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
    ASSERT_NO_FATAL_FAILURE(TearChange(dir_.path(), kChanges[0]));
    const std::string book = dir_.path() + "/KALVET.DAT";
    LockHolder other_run(book, h.operation);
    RunOptions options = Offline(dir_.path(), {"R0501"});
    options.steps = {WaitForLockWaiter(book), other_run.ReleaseStep()};
    const RunResult result = RunChecked(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, kBanner + kWaiting + kOldListing.substr(kBanner.size()));
    EXPECT_EQ(Book(), FileWithDay(kMay1, kOldDay));
    EXPECT_FALSE(JournalThere(dir_.path()));
  }
}

// A book that may only be read cannot be repaired: its list shows the day as it was before the
// change, from the journal, and leaves the file and the journal for a run that may write.
TEST_F(Journal, ReadOnlyBookListsTheOldDay) {
  ASSERT_NO_FATAL_FAILURE(TearChange(dir_.path(), kChanges[0]));
  const std::string torn = Book();
  const std::string journal = ReadFileBytes(JournalFile(dir_.path())).value();
  ASSERT_EQ(chmod((dir_.path() + "/KALVET.DAT").c_str(), 0444), 0);
  RunOptions options = Offline(dir_.path(), {"R0501"});
  options.without_capabilities = true;
  const RunResult result = RunChecked(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, kOldListing);
  EXPECT_EQ(Book(), torn);
  EXPECT_EQ(ReadFileBytes(JournalFile(dir_.path())), journal);
  ASSERT_EQ(chmod((dir_.path() + "/KALVET.DAT").c_str(), 0644), 0);
  EXPECT_EQ(Kalvet(dir_.path(), "R0501").err, kOldListing);
  EXPECT_EQ(Book(), FileWithDay(kMay1, kOldDay));
  EXPECT_FALSE(JournalThere(dir_.path()));
}

// The companion commands: an export never changes the book, so it reads the day as it was before
// the interrupted change and leaves the journal; an import repairs the book first, then adds.
TEST_F(Journal, ExportReadsAroundAndImportRepairs) {
  ASSERT_NO_FATAL_FAILURE(TearChange(dir_.path(), kChanges[0]));
  const std::string torn = Book();
  RunOptions options = Offline(dir_.path(), {"--from=0501", "--days=1"});
  options.program = KALVET_EXPORT_BINARY;
  RunResult result = RunChecked(options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "05-01 B  1 1950 b0\n"
            "05-01 B  2 1951 b1\n"
            "05-01 B  3 1952 b2\n"
            "05-01 B  4 1953 b3\n"
            "05-01 B  5 1954 b4\n"
            "05-01 B  6 1955 b5\n"
            "05-01 B  7 1956 b6\n"
            "05-01 B  8 1957 b7\n"
            "05-01 B  9 1958 b8\n"
            "05-01 B 10 1959 b9\n"
            "05-01 B 11 1960 b10\n"
            "05-01 C 12 2000 c\n");
  EXPECT_EQ(Book(), torn);
  EXPECT_TRUE(JournalThere(dir_.path()));

  options.program = KALVET_IMPORT_BINARY;
  options.args = {};
  options.stdin_data = "month,day,category,number,year,text\r\n5,1,C,,2020,imported\r\n";
  result = RunChecked(options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(JournalThere(dir_.path()));
  std::vector<std::string> slots = OldSlots();
  slots.push_back(Slot(3, 2020, "imported"));
  EXPECT_EQ(Book(), FileWithDay(kMay1, RecordOf(slots)));
}

// The creation replaces the whole book: a journal of the old one must not be rolled back over it.
TEST_F(Journal, CreationRemovesTheOldBooksJournal) {
  ASSERT_NO_FATAL_FAILURE(TearChange(dir_.path(), kChanges[1]));
  EXPECT_EQ(Kalvet(dir_.path(), "NEW").status, 0);
  EXPECT_FALSE(JournalThere(dir_.path()));
  EXPECT_EQ(Book(), EmptyFile());
  EXPECT_EQ(Kalvet(dir_.path(), "R0501").err, kBanner);
}

// The creation that cannot remove the old book's journal (a directory that the user may not write
// into) empties it instead, so that it can never be rolled back over the new book; where it can do
// neither (the journal may not be written either), it must not replace the book: the journal
// would later be rolled back over the new one.
TEST_F(Journal, CreationThatCannotRemoveTheJournalFails) {
  const struct {
    const char* name;
    mode_t journal_mode;
  } cases[] = {{"journal writable", 0644}, {"journal read-only", 0444}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
    ASSERT_NO_FATAL_FAILURE(TearChange(dir_.path(), kChanges[0]));
    const std::string torn = Book();
    ASSERT_EQ(chmod(JournalFile(dir_.path()).c_str(), c.journal_mode), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
    RunOptions options = Offline(dir_.path(), {"NEW"});
    options.without_capabilities = true;
    const RunResult result = RunChecked(options);
    chmod(dir_.path().c_str(), 0755);
    if (c.journal_mode & S_IWUSR) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(Book(), EmptyFile());
      EXPECT_EQ(ReadFileBytes(JournalFile(dir_.path())), "");
      EXPECT_EQ(Kalvet(dir_.path(), "R0501").err, kBanner);
      EXPECT_EQ(Book(), EmptyFile());
    } else {
      EXPECT_EQ(result.status, 5);
      EXPECT_EQ(result.out, "Runtime error 005 at 0000:0210.\r\n");
      EXPECT_EQ(Book(), torn);
      EXPECT_TRUE(JournalThere(dir_.path()));
    }
    std::filesystem::remove(JournalFile(dir_.path()));
  }
}

}  // namespace
}  // namespace kalvet_test
