// Every change of the book is all or nothing: a run stopped dead at any step of an add or a delete
// leaves a journal that the next run of any command rolls back, and a journal that is cut short,
// damaged, another book's or its finished change's is never applied.
#include "journal_fixture.h"

namespace kalvet_test {
namespace {

// Killed before each system call of the change in turn, then listed: the day is either as it was
// or as the change meant it, whole, and no journal is left.
TEST_F(Journal, StoppedDeadAtEveryStep) {
  for (const Change& change : kChanges) {
    int old_seen = 0, new_seen = 0;
    bool complete = false;
    for (int call = 1;; ++call) {
      SCOPED_TRACE(std::string(change.name) + " killed before call " + std::to_string(call));
      SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
      const RunResult stopped = Kalvet(dir_.path(), change.word, change.answer,
                                       "any:" + std::to_string(call) + ":SIGKILL");
      const RunResult listed = Kalvet(dir_.path(), "R0501");
      EXPECT_EQ(listed.status, 0);
      const bool old_day = Book() == FileWithDay(kMay1, kOldDay);
      const bool new_day = Book() == FileWithDay(kMay1, change.new_day);
      EXPECT_TRUE(old_day || new_day);
      // Once a kill leaves the change complete, every later one does.
      EXPECT_FALSE(complete && old_day);
      complete = new_day;
      EXPECT_EQ(listed.err, old_day ? kOldListing : change.new_listing);
      EXPECT_FALSE(JournalThere(dir_.path()));
      old_seen += old_day;
      new_seen += new_day;
      if (stopped.status != 128 + SIGKILL) {
        EXPECT_EQ(stopped.status, 0);
        EXPECT_TRUE(new_day);
        break;
      }
      ASSERT_LT(call, 100);
    }
    // Kills up to the flush of the journal's removal leave the old day; later ones the new.
    EXPECT_GT(old_seen, 10) << change.name;
    EXPECT_GT(new_seen, 1) << change.name;
  }
}

// A power loss at any point of an add or a delete, in each state of the kinds below that the disk
// may be left in: the next list finds the day old or new, whole, and leaves no journal. The next
// change then has its journal again, and a power loss during it leaves its day old or new too.
TEST_F(Journal, EveryPowerLossStateIsOldOrNew) {
  const std::vector<PowerLoss> kinds = {PowerLoss::kPrefix, PowerLoss::kTornSectors,
                                        PowerLoss::kSizeBeforeData, PowerLoss::kUnflushedDirectory};
  const std::vector<std::string> names = {"KALVET.DAT", "KALVET.JNL"};
  const TempDir scratch;

  // A change traced from the book given: its calls, and the book it leaves.
  struct Traced {
    std::vector<TracedCall> calls;
    std::string before;
    std::string after;
  };
  const auto trace = [&](const Change& change, const std::string& before) {
    Traced traced{{}, before, ""};
    SetDiskFiles(scratch.path(), {{"KALVET.DAT", before}}, names);
    const RunResult result =
        RunTraced(Offline(scratch.path(), {change.word}, change.answer), &traced.calls);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(FindStep(traced.calls, steps::kJournalFlush).has_value()) << "no journal";
    traced.after = Book(scratch.path());
    EXPECT_NE(traced.after, before);
    return traced;
  };
  // Each state of a traced change, listed in dir: old or new, and no journal; every kind seen.
  const auto each_state = [&](const std::string& dir, const Traced& traced, auto then) {
    std::set<PowerLoss> seen;
    ForEachPowerLossState({{"KALVET.DAT", traced.before}}, traced.calls, kinds,
                          [&](const PowerLossState& state) {
                            SCOPED_TRACE(std::string(PowerLossName(state.kind)) + " after " +
                                         std::to_string(state.calls_made) + " calls");
                            seen.insert(state.kind);
                            SetDiskFiles(dir, state.files, names);
                            const RunResult listed = Kalvet(dir, "R0501");
                            EXPECT_EQ(listed.status, 0);
                            const std::string book = Book(dir);
                            EXPECT_TRUE(book == traced.before || book == traced.after);
                            EXPECT_FALSE(JournalThere(dir));
                            then(book);
                          });
    for (const PowerLoss kind : kinds) {
      EXPECT_EQ(seen.count(kind), 1u) << "no state " << PowerLossName(kind);
    }
  };

  // The second change, by the book it starts from.
  std::map<std::pair<std::string, std::string>, Traced> seconds;
  for (size_t c = 0; c < 2; ++c) {
    const Change& change = kChanges[c];
    const Change& second = kChanges[1 - c];
    SCOPED_TRACE(change.name);
    const Traced first = trace(change, FileWithDay(kMay1, kOldDay));
    EXPECT_EQ(first.after, FileWithDay(kMay1, change.new_day));
    each_state(dir_.path(), first, [&](const std::string& book) {
      const auto key = std::make_pair(std::string(second.name), book);
      if (seconds.count(key) == 0) seconds[key] = trace(second, book);
      // Protection is on again: the second change has its own journal, and says nothing of it.
      std::vector<TracedCall> calls;
      const RunResult again = RunTraced(Offline(dir_.path(), {second.word}, second.answer), &calls);
      EXPECT_EQ(again.status, 0);
      EXPECT_EQ(again.err.find(kNoJournal), std::string::npos);
      EXPECT_TRUE(FindStep(calls, steps::kJournalFlush).has_value()) << "no journal";
      EXPECT_EQ(Book(), seconds[key].after);
    });
  }
  for (const auto& [key, second] : seconds) {
    SCOPED_TRACE("the second change");
    each_state(scratch.path(), second, [](const std::string&) {});
  }
}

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

// Something else in the journal's place, a directory, is no journal: a change is written in place.
TEST_F(Journal, DirectoryInTheJournalsPlace) {
  ASSERT_TRUE(std::filesystem::create_directory(JournalFile(dir_.path())));
  const RunResult result = Kalvet(dir_.path(), kChanges[0].word);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, kNoJournal);
  EXPECT_EQ(Book(), FileWithDay(kMay1, kChanges[0].new_day));
  EXPECT_TRUE(std::filesystem::is_directory(JournalFile(dir_.path())));
}

// A hard link under the journal's name shares its file with another name: the book itself, or
// another of the user's files. It is never applied, emptied or removed, in a directory the user
// may write or not, and a change is written in place with the notice.
TEST_F(Journal, HardLinkInTheJournalsPlace) {
  const std::string letter_bytes = "a letter of the same user\n";
  const struct {
    const char* name;
    bool to_the_book;
    mode_t directory_mode;
  } cases[] = {
      {"to another file, writable directory", false, 0755},
      {"to another file, unwritable directory", false, 0555},
      {"to the book, writable directory", true, 0755},
      {"to the book, unwritable directory", true, 0555},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
    const std::string letter = dir_.path() + "/letter.txt";
    ASSERT_TRUE(WriteFileBytes(letter, letter_bytes));
    const std::string target = c.to_the_book ? dir_.path() + "/KALVET.DAT" : letter;
    ASSERT_EQ(link(target.c_str(), JournalFile(dir_.path()).c_str()), 0);
    struct stat linked;
    ASSERT_EQ(lstat(JournalFile(dir_.path()).c_str(), &linked), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), c.directory_mode), 0);
    const auto run = [&](const std::string& word) {
      RunOptions options = Offline(dir_.path(), {word});
      options.without_capabilities = true;
      return RunChecked(options);
    };
    const auto still_linked = [&] {
      struct stat now;
      ASSERT_EQ(lstat(JournalFile(dir_.path()).c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, linked.st_ino);
      EXPECT_EQ(now.st_nlink, 2u);
      EXPECT_EQ(ReadFileBytes(letter), letter_bytes);
    };

    RunResult result = run("R0501");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, kOldListing);
    EXPECT_EQ(Book(), FileWithDay(kMay1, kOldDay));
    still_linked();

    result = run(kChanges[0].word);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, kNoJournal);
    EXPECT_EQ(Book(), FileWithDay(kMay1, kChanges[0].new_day));
    still_linked();
    EXPECT_EQ(run("R0501").err, kChanges[0].new_listing);
    still_linked();

    chmod(dir_.path().c_str(), 0755);
    std::filesystem::remove(JournalFile(dir_.path()));
    std::filesystem::remove(letter);
  }
}

// A book reached through a symbolic link keeps its journal beside the real file.
TEST_F(Journal, BesideTheRealFileOfALinkedBook) {
  const TempDir links;
  ASSERT_EQ(symlink((dir_.path() + "/KALVET.DAT").c_str(), (links.path() + "/KALVET.DAT").c_str()),
            0);
  ASSERT_NO_FATAL_FAILURE(TearChange(links.path(), kChanges[0]));
  ASSERT_TRUE(JournalThere(dir_.path()));
  EXPECT_FALSE(JournalThere(links.path()));
  EXPECT_EQ(Kalvet(links.path(), "R0501").err, kOldListing);
  EXPECT_FALSE(JournalThere(dir_.path()));
  EXPECT_EQ(Book(), FileWithDay(kMay1, kOldDay));
}

// The creation replaces the whole book: a journal of the old one must not be rolled back over it.
TEST_F(Journal, CreationRemovesTheOldBooksJournal) {
  ASSERT_NO_FATAL_FAILURE(TearChange(dir_.path(), kChanges[1]));
  EXPECT_EQ(Kalvet(dir_.path(), "NEW").status, 0);
  EXPECT_FALSE(JournalThere(dir_.path()));
  EXPECT_EQ(Book(), EmptyFile());
  EXPECT_EQ(Kalvet(dir_.path(), "R0501").err, kBanner);
}

// The journal has the book's permissions whatever the umask, so that whoever may read the book may
// read, and roll back, its journal.
TEST_F(Journal, HasTheBooksPermissions) {
  ASSERT_EQ(chmod((dir_.path() + "/KALVET.DAT").c_str(), 0644), 0);
  const mode_t mask = umask(077);
  TearChange(dir_.path(), kChanges[0]);
  umask(mask);
  struct stat status;
  ASSERT_EQ(stat(JournalFile(dir_.path()).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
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

// Where the journal cannot be made, a directory that the user may not write into, the change is
// written in place as it always was, after the notice that says so.
TEST_F(Journal, UnwritableDirectoryWritesInPlace) {
  ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
  RunOptions options = Offline(dir_.path(), {"A19680501:new"});
  options.without_capabilities = true;
  const RunResult result = RunChecked(options);
  chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, kNoJournal);
  EXPECT_EQ(Book(), FileWithDay(kMay1, kChanges[0].new_day));
  EXPECT_FALSE(JournalThere(dir_.path()));
}

// Someone who may write the folder takes the journal aside while the change runs (slowed), and
// puts it back once the change is done: the finished change stays, whatever name the journal had
// in between. Renamed away with an empty file left in its place, hard-linked, or copied.
TEST_F(Journal, JournalTakenAsideAndPutBack) {
  enum class Aside { kRenamed, kHardLinked, kCopied };
  const struct {
    const char* name;
    Aside aside;
  } ways[] = {{"renamed away", Aside::kRenamed},
              {"hard-linked", Aside::kHardLinked},
              {"copied", Aside::kCopied}};
  const size_t whole = 24 + 4 + 2 * kRecordSize + 4;
  for (const Change& change : kChanges) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(change.name) + ", journal " + way.name);
      SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
      const std::string journal = JournalFile(dir_.path());
      const std::string aside = dir_.File("aside");
      const auto journal_whole = [&] {
        struct stat status;
        return stat(journal.c_str(), &status) == 0 && static_cast<size_t>(status.st_size) == whole;
      };
      const auto take_aside = [&] {
        switch (way.aside) {
          case Aside::kRenamed:
            ASSERT_EQ(rename(journal.c_str(), aside.c_str()), 0);
            ASSERT_TRUE(WriteFileBytes(journal, ""));
            break;
          case Aside::kHardLinked:
            ASSERT_EQ(link(journal.c_str(), aside.c_str()), 0);
            break;
          case Aside::kCopied:
            ASSERT_TRUE(WriteFileBytes(aside, ReadFileBytes(journal).value_or("")));
            break;
        }
      };
      RunOptions options = Offline(dir_.path(), {change.word}, change.answer);
      options.program = KALVET_FAULT_BINARY;
      options.env.push_back({"KALVET_SLOW_WRITE_MS", "300"});
      options.steps = {WaitUntil("the journal whole", journal_whole),
                       Do("take it aside", take_aside)};
      const RunResult result = RunChecked(options);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(Book(), FileWithDay(kMay1, change.new_day));
      // The journal's own file was emptied by the change that wrote it, under whatever name.
      if (way.aside != Aside::kCopied) {
        EXPECT_EQ(ReadFileBytes(aside), "");
      }
      ASSERT_EQ(rename(aside.c_str(), journal.c_str()), 0);
      const RunResult listed = Kalvet(dir_.path(), "R0501");
      EXPECT_EQ(listed.status, 0);
      EXPECT_EQ(listed.err, change.new_listing);
      EXPECT_EQ(Book(), FileWithDay(kMay1, change.new_day));
      EXPECT_FALSE(JournalThere(dir_.path()));
    }
  }
}

// A book that is a link to a file whose name ends in .JNL, in any case: its journal is never the
// book itself. Its commands keep it whole, and a crash in its change is repaired.
TEST_F(Journal, BookLinkedToAJournalsName) {
  const char* const targets[] = {"diary.JNL", "diary.jnl"};
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    const TempDir linked;
    ASSERT_TRUE(WriteFileBytes(linked.File(target), FileWithDay(kMay1, kOldDay)));
    ASSERT_EQ(symlink(target, linked.File("KALVET.DAT").c_str()), 0);
    EXPECT_EQ(Kalvet(linked.path(), "R0501").err, kOldListing);
    EXPECT_EQ(ReadFileBytes(linked.File(target)), FileWithDay(kMay1, kOldDay));
    ASSERT_NO_FATAL_FAILURE(TearChange(linked.path(), kChanges[0]));
    EXPECT_EQ(Kalvet(linked.path(), "R0501").err, kOldListing);
    EXPECT_EQ(ReadFileBytes(linked.File(target)), FileWithDay(kMay1, kOldDay));
    for (const Change& change : kChanges) {
      ASSERT_TRUE(WriteFileBytes(linked.File(target), FileWithDay(kMay1, kOldDay)));
      const RunResult changed = Kalvet(linked.path(), change.word, change.answer);
      EXPECT_EQ(changed.status, 0);
      EXPECT_EQ(ReadFileBytes(linked.File(target)), FileWithDay(kMay1, change.new_day));
      EXPECT_EQ(Kalvet(linked.path(), "R0501").err, change.new_listing);
    }
    EXPECT_FALSE(std::filesystem::exists(linked.File(std::string(target) + ".JNL")));
  }
}

// The end of an add or an accepted delete needs no flush of the directory after the journal's
// removal: three flushes in all, the journal's, its name's and the book's. A declined delete
// writes nothing, and flushes nothing.
TEST_F(Journal, FlushesOfAChange) {
  const struct {
    const char* word;
    const char* keys;
    int flushes;
  } cases[] = {{"A19680501:new", "", 3}, {"D0501,1", "y", 3}, {"D0501,1", "n", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + c.keys);
    SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
    std::vector<TracedCall> calls;
    EXPECT_EQ(RunTraced(Offline(dir_.path(), {c.word}, c.keys), &calls).status, 0);
    const auto flushes = std::count_if(calls.begin(), calls.end(), [](const TracedCall& call) {
      return call.call == "fdatasync" || call.call == "fsync";
    });
    EXPECT_EQ(flushes, c.flushes);
    const auto writes = std::count_if(calls.begin(), calls.end(),
                                      [](const TracedCall& call) { return call.call == "write"; });
    EXPECT_EQ(writes, c.flushes == 0 ? 0 : 2);
  }
}

// What B plants under the journal's name, as B: nothing of it is applied, followed, truncated or
// removed, A's book changes only by A's own commands, and each of them exits as it would without
// B; where the name keeps A's change from having its journal, A's change says so.
TEST_F(TwoUsers, WhatAnotherUserPlantsIsNeverApplied) {
  // B can read A's book, so B's journal holds A's day as it is now as much as it needs to.
  const std::string forged = ForgedHotJournal(kOldDay, "forged by B");
  enum class Plant {
    kJournal,
    kLinkToAFile,
    kHardLinkToAFile,
    kHardLinkToTheBook,
    kFifo,
    kDirectory,
    kOutOfRange,
    kHuge,
    kUnreadable
  };
  const struct {
    const char* name;
    Plant plant;
  } plants[] = {
      {"a crafted journal naming A's day", Plant::kJournal},
      {"a link to a file of A's", Plant::kLinkToAFile},
      // Made here as root: B may make them where the kernel does not protect hard links
      // (fs.protected_hardlinks 0), and of any file of A's that A lets B write.
      {"a hard link to a file of A's", Plant::kHardLinkToAFile},
      {"a hard link to A's book", Plant::kHardLinkToTheBook},
      {"a FIFO", Plant::kFifo},
      {"a directory", Plant::kDirectory},
      {"a journal with a day out of range", Plant::kOutOfRange},
      {"a huge file", Plant::kHuge},
      {"a journal that A may not read", Plant::kUnreadable},
  };
  int round = 0;
  for (const SharedDirectory& kind : kSharedDirectories) {
    for (const auto& p : plants) {
      SCOPED_TRACE(std::string(kind.name) + ", " + p.name);
      const std::string shared = MakeShared(kind, ++round);
      const std::string name = JournalFile(shared);
      const std::string a_file = shared + "/letter.txt";
      ASSERT_TRUE(WriteFileBytes(a_file, "A's own letter\n"));
      ASSERT_EQ(chown(a_file.c_str(), kUserA, kUserA), 0);
      std::string planted_bytes;
      switch (p.plant) {
        case Plant::kJournal:
          planted_bytes = forged;
          break;
        case Plant::kOutOfRange:
          planted_bytes = CraftJournal(400, kOldDay, kOldDay);
          break;
        case Plant::kHuge:
          planted_bytes = std::string(3 << 20, 'B');
          break;
        case Plant::kUnreadable:
          planted_bytes = forged;
          break;
        case Plant::kLinkToAFile:
          ASSERT_EQ(symlink(a_file.c_str(), name.c_str()), 0);
          break;
        case Plant::kHardLinkToAFile:
          ASSERT_EQ(link(a_file.c_str(), name.c_str()), 0);
          break;
        case Plant::kHardLinkToTheBook:
          ASSERT_EQ(link((shared + "/KALVET.DAT").c_str(), name.c_str()), 0);
          break;
        case Plant::kFifo:
          ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
          break;
        case Plant::kDirectory:
          ASSERT_EQ(mkdir(name.c_str(), 0777), 0);
          break;
      }
      if (!planted_bytes.empty()) {
        ASSERT_TRUE(WriteFileBytes(name, planted_bytes));
      }
      // A hard link is A's file itself, and stays A's.
      const bool hard_link =
          p.plant == Plant::kHardLinkToAFile || p.plant == Plant::kHardLinkToTheBook;
      if (!hard_link) {
        ASSERT_EQ(lchown(name.c_str(), kUserB, kUserB), 0);
      }
      if (p.plant == Plant::kUnreadable) {
        ASSERT_EQ(chmod(name.c_str(), 0600), 0);
      }
      struct stat planted;
      ASSERT_EQ(lstat(name.c_str(), &planted), 0);
      const auto still_planted = [&] {
        struct stat now;
        EXPECT_EQ(lstat(name.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, planted.st_ino);
        EXPECT_EQ(now.st_mode, planted.st_mode);
        EXPECT_EQ(now.st_uid, hard_link ? kUserA : kUserB);
        if (!planted_bytes.empty()) {
          EXPECT_EQ(ReadFileBytes(name), planted_bytes);
        }
        EXPECT_EQ(ReadFileBytes(a_file), "A's own letter\n");
      };

      RunResult result = As(kRunAsA, shared, "R0501");
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, kOldListing);
      EXPECT_EQ(Book(shared), FileWithDay(kMay1, kOldDay));
      still_planted();

      result = As(kRunAsA, shared, kChanges[0].word);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, kNoJournal);
      EXPECT_EQ(Book(shared), FileWithDay(kMay1, kChanges[0].new_day));
      still_planted();

      result = As(kRunAsA, shared, "R0501");
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, kChanges[0].new_listing);
      // A declined delete writes nothing new, and says nothing.
      result = As(kRunAsA, shared, "D0501,1", "n");
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, kBanner + "A [ 1] 1968. 5. 1:new\r\n" + kQuestion);
      result = As(kRunAsA, shared, "D0501,1", "y");
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, kBanner + "A [ 1] 1968. 5. 1:new\r\n" + kQuestion + kNoJournal);
      EXPECT_EQ(As(kRunAsA, shared, "R0501").err, kOldListing);
      result = As(kRunAsA, shared, "NEW");
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(Book(shared), EmptyFile());
      still_planted();
    }
  }
}

// A book that the group shares (mode 0664, the shared group's): B's change killed mid-write
// leaves a journal of B's with the book's group, which A's next list trusts and repairs.
// Were it left as it was, it would be applied again over A's later changes.
TEST_F(TwoUsers, GroupMembersCrashIsRepaired) {
  std::vector<TracedCall> calls;
  RunTraced(Offline(dir_.path(), {kChanges[0].word}), &calls);
  const std::string tear = FaultAt(calls, steps::kRecordWrite, "torn");
  int round = 0;
  for (const SharedDirectory& kind : kSharedDirectories) {
    SCOPED_TRACE(kind.name);
    const std::string shared = MakeShared(kind, ++round);
    ASSERT_EQ(chown((shared + "/KALVET.DAT").c_str(), kUserA, kSharedGroup), 0);
    ASSERT_EQ(chmod((shared + "/KALVET.DAT").c_str(), 0664), 0);
    if (!kGroupMembershipKnown) {
      // B's membership cannot be known, so no one could trust B's journal: B's change goes
      // without one, saying so.
      const RunResult added = As(kRunAsB, shared, kChanges[0].word);
      EXPECT_EQ(added.status, 0);
      EXPECT_EQ(added.err, kNoJournal);
      EXPECT_EQ(Book(shared), FileWithDay(kMay1, kChanges[0].new_day));
      continue;
    }
    const RunResult crashed = As(kRunAsB, shared, kChanges[0].word, "", tear);
    ASSERT_EQ(crashed.status, 128 + SIGKILL);
    struct stat journal;
    ASSERT_EQ(stat(JournalFile(shared).c_str(), &journal), 0);
    EXPECT_EQ(journal.st_uid, kUserB);
    EXPECT_EQ(journal.st_gid, kSharedGroup);
    EXPECT_EQ(journal.st_mode & 07777, 0664u);
    EXPECT_NE(Book(shared), FileWithDay(kMay1, kOldDay));

    const RunResult listed = As(kRunAsA, shared, "R0501");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, kOldListing);
    EXPECT_EQ(Book(shared), FileWithDay(kMay1, kOldDay));
    if ((kind.mode & S_ISVTX) == 0) {
      EXPECT_FALSE(JournalThere(shared));
      continue;
    }
    // A sticky directory keeps A from removing B's journal: it is emptied instead, never to be
    // applied again, and A's next change writes its own journal into it, saying nothing.
    EXPECT_EQ(ReadFileBytes(JournalFile(shared)), "");
    EXPECT_EQ(As(kRunAsA, shared, "R0501").err, kOldListing);
    const RunResult added = As(kRunAsA, shared, kChanges[0].word);
    EXPECT_EQ(added.status, 0);
    EXPECT_EQ(added.err, "");
    EXPECT_EQ(Book(shared), FileWithDay(kMay1, kChanges[0].new_day));
    // A crash of A's then tears nothing either: B's next run puts A's day back whole, and B's
    // own change after it has its journal.
    const RunResult a_crashed = As(kRunAsA, shared, "D0501,1", "y", tear);
    ASSERT_EQ(a_crashed.status, 128 + SIGKILL);
    EXPECT_NE(Book(shared), FileWithDay(kMay1, kChanges[0].new_day));
    EXPECT_EQ(As(kRunAsB, shared, "R0501").err, kChanges[0].new_listing);
    EXPECT_EQ(Book(shared), FileWithDay(kMay1, kChanges[0].new_day));
    const RunResult b_deleted = As(kRunAsB, shared, "D0501,1", "y");
    EXPECT_EQ(b_deleted.status, 0);
    EXPECT_EQ(b_deleted.err, kBanner + "A [ 1] 1968. 5. 1:new\r\n" + kQuestion);
    EXPECT_EQ(As(kRunAsA, shared, "R0501").err, kOldListing);
    // A's creation is not kept from replacing the book by it either.
    EXPECT_EQ(As(kRunAsA, shared, "NEW").status, 0);
    EXPECT_EQ(Book(shared), EmptyFile());
    EXPECT_EQ(As(kRunAsB, shared, "R0501").err, kBanner);
    EXPECT_FALSE(JournalThere(shared));
  }
}

}  // namespace
}  // namespace kalvet_test
