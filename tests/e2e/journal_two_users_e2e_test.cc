// The journal in a folder two users share: what one plants under the journal's name is never
// applied to the other's book, and a group member's crash is repaired by the book's owner.
#include "journal_fixture.h"

namespace kalvet_test {
namespace {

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
