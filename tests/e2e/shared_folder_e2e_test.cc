// Books in folders that others share or sync: a book replaced under its name while a run waits
// for it, the creation that replaces a book whole in one step or not at all, a set-group-ID
// folder, and links in sticky folders.
#include "journal_fixture.h"

namespace kalvet_test {
namespace {

// A book replaced under its name (a sync tool renames a new file over it) while another run holds
// the lock: the add, the delete and the import that wait for it do their work in the new book.
TEST_F(Journal, BookReplacedWhileTheLockIsWaitedFor) {
  // The new book differs from the old one on another day, so that it is known by its records.
  std::string replacement = FileWithDay(kMay1, kOldDay);
  replacement.replace(0, kRecordSize, RecordOf({Slot(1, 2024, "synced")}));
  std::vector<std::string> imported = OldSlots();
  imported.push_back(Slot(3, 2020, "imported"));
  const struct {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string input;
    std::string new_day;
  } runs[] = {
      {"add", KALVET_BINARY, {kChanges[0].word}, "", kChanges[0].new_day},
      {"delete", KALVET_BINARY, {kChanges[1].word}, "y", kChanges[1].new_day},
      {"import",
       KALVET_IMPORT_BINARY,
       {},
       "month,day,category,number,year,text\r\n5,1,C,,2020,imported\r\n",
       RecordOf(imported)},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
    const std::string book = dir_.File("KALVET.DAT");
    LockHolder other_run(book);
    RunOptions options = Offline(dir_.path(), run.args, run.input);
    options.program = run.program;
    options.steps = {WaitForLockWaiter(book),
                     Do("replace the book",
                        [&] {
                          const std::string next = dir_.File("next");
                          ASSERT_TRUE(WriteFileBytes(next, replacement));
                          ASSERT_EQ(rename(next.c_str(), book.c_str()), 0);
                        }),
                     other_run.ReleaseStep()};
    const RunResult result = RunChecked(options);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string expected = replacement;
    expected.replace(kMay1 * kRecordSize, kRecordSize, run.new_day);
    EXPECT_EQ(Book(), expected);
    EXPECT_FALSE(JournalThere(dir_.path()));
  }
}

// A book replaced while the delete's question waits for its answer: the delete goes to the new
// book where the new one holds the day as shown; where it does not, the note numbered may be
// another, and nothing is changed: the run says so, and ends with status 1.
TEST_F(Journal, BookReplacedWhileTheDeleteAsks) {
  std::string same_day = FileWithDay(kMay1, kOldDay);
  same_day.replace(0, kRecordSize, RecordOf({Slot(1, 2024, "synced")}));
  std::vector<std::string> other_slots = OldSlots();
  other_slots.insert(other_slots.begin(), Slot(1, 2024, "synced"));
  const std::string other_day = FileWithDay(kMay1, RecordOf(other_slots));
  const std::string replaced_report = "KALVET.DATが置き換えられました。変更を中止します。\r\n\a";
  const struct {
    const char* name;
    std::string replacement;
    int status;
    std::string left;
  } cases[] = {
      {"the same day", same_day, 0,
       [&] {
         std::string left = same_day;
         left.replace(kMay1 * kRecordSize, kRecordSize, kChanges[1].new_day);
         return left;
       }()},
      {"another day", other_day, 1, other_day},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
    const std::string book = dir_.File("KALVET.DAT");
    RunOptions options;
    options.args = {kChanges[1].word};
    options.dir = dir_.path();
    options.steps = {WaitFor(kQuestion), WaitForKeyWait(),
                     Do("replace the book",
                        [&] {
                          const std::string next = dir_.File("next");
                          ASSERT_TRUE(WriteFileBytes(next, c.replacement));
                          ASSERT_EQ(rename(next.c_str(), book.c_str()), 0);
                        }),
                     Send("y")};
    const RunResult result = RunChecked(options);
    EXPECT_EQ(result.status, c.status);
    const std::string shown = kBanner + "B [ 1] 1950. 5. 1:b0\r\n" + kQuestion;
    EXPECT_EQ(result.console, c.status == 0 ? shown : shown + replaced_report);
    EXPECT_EQ(Book(), c.left);
    EXPECT_FALSE(JournalThere(dir_.path()));
  }
}

// The creation stopped dead, or by SIGTERM, before each system call in turn: the old book as it
// was or the whole new one, every time, and nothing under the new book's name once the next run
// is done.
TEST_F(Journal, CreationStoppedAtEveryStep) {
  const std::string old_book = FileWithDay(kMay1, kOldDay);
  for (const char* signal_name : {"SIGKILL", "SIGTERM"}) {
    int old_seen = 0;
    int new_seen = 0;
    for (int call = 1;; ++call) {
      SCOPED_TRACE(std::string("NEW, ") + signal_name + " before call " + std::to_string(call));
      SetBook(dir_.path(), old_book);
      const RunResult stopped =
          Kalvet(dir_.path(), "NEW", "", "any:" + std::to_string(call) + ":" + signal_name);
      const bool old_left = ExpectOldOrNewBook(dir_.path(), old_book);
      old_seen += old_left;
      new_seen += !old_left;
      if (stopped.status == 0) break;
      EXPECT_EQ(stopped.status, 128 + (std::string(signal_name) == "SIGKILL" ? SIGKILL : SIGTERM));
      ASSERT_LT(call, 100);
    }
    EXPECT_GT(old_seen, 3) << signal_name;
    EXPECT_GT(new_seen, 0) << signal_name;
  }
}

// A power loss at any point of the creation, in each state the disk may be left in: the old book
// or the whole new one, and the next run removes what is left of the new one's file. The new
// book's writes are not torn into sectors: it is no book until it is flushed and renamed.
TEST_F(Journal, CreationPowerLossStates) {
  const std::vector<PowerLoss> kinds = {PowerLoss::kPrefix, PowerLoss::kSizeBeforeData,
                                        PowerLoss::kUnflushedDirectory};
  const std::vector<std::string> names = {"KALVET.DAT", "KALVET.NEW", "KALVET.JNL"};
  const std::string old_book = FileWithDay(kMay1, kOldDay);
  const TempDir scratch;
  SetBook(scratch.path(), old_book);
  std::vector<TracedCall> calls;
  ASSERT_EQ(RunTraced(Offline(scratch.path(), {"NEW"}), &calls).status, 0);
  std::set<PowerLoss> seen;
  int old_states = 0;
  int new_states = 0;
  ForEachPowerLossState({{"KALVET.DAT", old_book}}, calls, kinds, [&](const PowerLossState& state) {
    SCOPED_TRACE(std::string(PowerLossName(state.kind)) + " after " +
                 std::to_string(state.calls_made) + " calls");
    seen.insert(state.kind);
    SetDiskFiles(dir_.path(), state.files, names);
    const bool old_left = ExpectOldOrNewBook(dir_.path(), old_book);
    old_states += old_left;
    new_states += !old_left;
  });
  for (const PowerLoss kind : kinds) {
    EXPECT_EQ(seen.count(kind), 1u) << "no state " << PowerLossName(kind);
  }
  EXPECT_GT(old_states, 0);
  EXPECT_GT(new_states, 0);
}

// The creation through a link replaces the file that the link leads to, keeps the link, and gives
// the new book the old one's permissions.
TEST_F(Journal, CreationThroughALinkKeepsTheLink) {
  const TempDir links;
  ASSERT_EQ(symlink(dir_.File("KALVET.DAT").c_str(), links.File("KALVET.DAT").c_str()), 0);
  ASSERT_EQ(chmod(dir_.File("KALVET.DAT").c_str(), 0640), 0);
  const RunResult result = Kalvet(links.path(), "NEW");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, kBanner);
  struct stat link_status;
  ASSERT_EQ(lstat(links.File("KALVET.DAT").c_str(), &link_status), 0);
  EXPECT_TRUE(S_ISLNK(link_status.st_mode));
  EXPECT_EQ(Book(), EmptyFile());
  struct stat book_status;
  ASSERT_EQ(stat(dir_.File("KALVET.DAT").c_str(), &book_status), 0);
  EXPECT_EQ(book_status.st_mode & 07777, 0640u);
  EXPECT_FALSE(std::filesystem::exists(links.File("KALVET.NEW")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("KALVET.NEW")));
}

// A team folder with the set-group-ID bit gives every new file in it the folder's group, the
// book's: C, who is no member of it, writes a journal there that would put a forged day into A's
// group-writable book. It is never applied, whether or not C may read the book, and A's commands
// exit as they would without it; the name held by C's file, A's change goes without a journal
// and says so.
TEST_F(TwoUsers, SetGroupIdFolderGivesNoTrust) {
  const mode_t book_modes[] = {0664, 0660};
  for (const mode_t book_mode : book_modes) {
    SCOPED_TRACE("book of mode 0" + std::to_string(book_mode / 64) +
                 std::to_string(book_mode / 8 % 8) + std::to_string(book_mode % 8));
    const std::string shared = dir_.path() + "/team" + std::to_string(book_mode);
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chown(shared.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(chmod(shared.c_str(), 02777), 0);
    SetBook(shared, FileWithDay(kMay1, kOldDay));
    ASSERT_EQ(chown((shared + "/KALVET.DAT").c_str(), kUserA, kSharedGroup), 0);
    ASSERT_EQ(chmod((shared + "/KALVET.DAT").c_str(), book_mode), 0);
    const std::string planted = ForgedHotJournal(kOldDay, "forged by C");
    RunOptions plant = Offline(shared, {"-c", "umask 002; cat > KALVET.JNL"}, planted);
    plant.program = "/bin/sh";
    plant.user = kRunAsC;
    plant.user_database = users_.path();
    ASSERT_EQ(RunChecked(plant).status, 0);
    struct stat journal;
    ASSERT_EQ(stat(JournalFile(shared).c_str(), &journal), 0);
    ASSERT_EQ(journal.st_uid, kUserC);
    ASSERT_EQ(journal.st_gid, kSharedGroup);  // the folder's, as the bit gives it
    ASSERT_EQ(ReadFileBytes(JournalFile(shared)), planted);

    RunResult result = As(kRunAsA, shared, "R0501");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, kOldListing);
    EXPECT_EQ(Book(shared), FileWithDay(kMay1, kOldDay));
    result = As(kRunAsA, shared, kChanges[0].word);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, kNoJournal);
    EXPECT_EQ(Book(shared), FileWithDay(kMay1, kChanges[0].new_day));
    EXPECT_EQ(As(kRunAsA, shared, "R0501").err, kChanges[0].new_listing);
    // B, a member, is not taken in by it either.
    EXPECT_EQ(As(kRunAsB, shared, "R0501").err, kChanges[0].new_listing);
    EXPECT_EQ(ReadFileBytes(JournalFile(shared)), planted);
  }
}

// In a sticky folder that anyone may write, the creation follows a link only as the kernel's
// protection of links would, whether or not the system has it on: B's link to a file of A's is
// refused (access denied), A's own link and one of the folder's owner are followed, the file they
// lead to replaced and the link kept.
TEST_F(TwoUsers, CreationFollowsNoLinkOfAnothersInAStickyFolder) {
  const struct {
    const char* name;
    uid_t link_owner;
    bool followed;
  } links[] = {{"B's link", kUserB, false},
               {"A's own link", kUserA, true},
               {"the folder owner's link", 0, true}};
  int round = 0;
  for (const auto& l : links) {
    SCOPED_TRACE(l.name);
    const std::string shared = dir_.path() + "/sticky" + std::to_string(++round);
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string letter = shared + "/letter.txt";
    ASSERT_TRUE(WriteFileBytes(letter, "A's own letter\n"));
    ASSERT_EQ(chown(letter.c_str(), kUserA, kUserA), 0);
    ASSERT_EQ(chmod(letter.c_str(), 0640), 0);
    const std::string name = shared + "/KALVET.DAT";
    ASSERT_EQ(symlink("letter.txt", name.c_str()), 0);
    ASSERT_EQ(lchown(name.c_str(), l.link_owner, l.link_owner), 0);
    const RunResult result = As(kRunAsA, shared, "NEW");
    struct stat link_status;
    ASSERT_EQ(lstat(name.c_str(), &link_status), 0);
    EXPECT_TRUE(S_ISLNK(link_status.st_mode));
    if (l.followed) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(ReadFileBytes(letter), EmptyFile());
      struct stat replaced;
      ASSERT_EQ(stat(letter.c_str(), &replaced), 0);
      EXPECT_EQ(replaced.st_mode & 07777, 0640u);
      EXPECT_EQ(replaced.st_uid, kUserA);
    } else {
      EXPECT_EQ(result.status, 5);
      EXPECT_EQ(result.out, "Runtime error 005 at 0000:0210.\r\n");
      EXPECT_EQ(ReadFileBytes(letter), "A's own letter\n");
    }
    EXPECT_FALSE(std::filesystem::exists(shared + "/KALVET.NEW"));
    EXPECT_FALSE(std::filesystem::exists(shared + "/letter.NEW"));
  }
}

// In a sticky folder, a member may not rename a file over another member's book: the creation
// writes the group's book in place instead, after the notice, and it stays the owner's.
TEST_F(TwoUsers, CreationOfAnotherMembersBookInAStickyFolder) {
  const std::string shared = MakeShared(kSharedDirectories[1], 1);
  const std::string book = shared + "/KALVET.DAT";
  ASSERT_EQ(chown(book.c_str(), kUserA, kSharedGroup), 0);
  ASSERT_EQ(chmod(book.c_str(), 0664), 0);
  const RunResult result = As(kRunAsB, shared, "NEW");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, kBanner + kNoJournal);
  EXPECT_EQ(Book(shared), EmptyFile());
  struct stat status;
  ASSERT_EQ(stat(book.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kUserA);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
  EXPECT_FALSE(std::filesystem::exists(shared + "/KALVET.NEW"));
  // A's own creation replaces it whole, as it may.
  EXPECT_EQ(As(kRunAsA, shared, "NEW").err, kBanner);
  EXPECT_EQ(Book(shared), EmptyFile());
}

}  // namespace
}  // namespace kalvet_test
