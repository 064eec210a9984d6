// The journal's place: beside the book's real file, with the book's permissions, never the book
// itself; where something else holds its name (a directory, a hard link) or it cannot be made, the
// change is written in place after the notice; a journal taken aside and put back mid-change is
// never applied once the change is done.
#include "journal_fixture.h"

namespace kalvet_test {
namespace {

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

// Someone who may write the folder takes the journal aside while the change runs (stopped), and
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
      std::vector<TracedCall> calls;
      RunTraced(Offline(dir_.path(), {change.word}, change.answer), &calls);
      SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
      const std::string journal = JournalFile(dir_.path());
      const std::string aside = dir_.File("aside");
      const auto take_aside = [&] {
        struct stat status;
        ASSERT_EQ(stat(journal.c_str(), &status), 0);
        ASSERT_EQ(static_cast<size_t>(status.st_size), whole);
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
      // Stopped once the journal is whole, before it is flushed and the book is changed.
      options.program = KALVET_FAULT_BINARY;
      options.env.push_back({"KALVET_FAULT", FaultAt(calls, steps::kJournalFlush, "SIGSTOP")});
      options.steps = {WaitForStop(), Do("take it aside", take_aside), Resume()};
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

}  // namespace
}  // namespace kalvet_test
