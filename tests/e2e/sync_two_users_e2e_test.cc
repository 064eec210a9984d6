// kalvet-sync in a calendar folder that two users share: what another user puts there (a record
// of the last sync, a link to a private file) never costs A a note or a file, nor shows B what A
// keeps private; the record is no more readable than the book.
#include <sys/stat.h>
#include <unistd.h>

#include "journal_fixture.h"
#include "sync_support.h"

namespace kalvet_test {
namespace {

class SyncTwoUsers : public TwoUsers {
 protected:
  void SetUp() override {
    TwoUsers::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string copy = dir_.path() + "/programs/kalvet-sync";
    ASSERT_TRUE(std::filesystem::copy_file(KALVET_SYNC_BINARY, copy));
    sync_ = copy;
  }

  // A's home with A's book of twelve notes (mode given, A's group), and beside it the shared
  // calendar folder of the kind given (root's, the shared group's).
  void MakeWorld(const SharedDirectory& kind, int round, mode_t book_mode = 0644) {
    home_ = dir_.path() + "/a" + std::to_string(round);
    folder_ = dir_.path() + "/cal" + std::to_string(round);
    ASSERT_EQ(mkdir(home_.c_str(), 0755), 0);
    ASSERT_EQ(chown(home_.c_str(), kUserA, kUserA), 0);
    SetBook(home_, FileWithDay(kMay1, kOldDay));
    ASSERT_EQ(chown((home_ + "/KALVET.DAT").c_str(), kUserA, kUserA), 0);
    ASSERT_EQ(chmod((home_ + "/KALVET.DAT").c_str(), book_mode), 0);
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder_.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(chmod(folder_.c_str(), kind.mode), 0);
  }

  RunResult SyncAsA() {
    RunOptions options = Offline(home_, {folder_});
    options.user = kRunAsA;
    options.user_database = users_.path();
    options.program = sync_;
    return RunChecked(options);
  }

  std::string Record() const { return folder_ + "/.kalvet-sync"; }
  // What another user leaves: the file's bytes as they are, but the file B's.
  void GiveToB(const std::string& path) const {
    const std::string bytes = ReadFileBytes(path).value_or("");
    std::filesystem::remove(path);
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    ASSERT_EQ(chown(path.c_str(), kUserB, kSharedGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  std::vector<std::string> IcsFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (entry.path().extension() == ".ics") names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string sync_;
  std::string home_;
  std::string folder_;
};

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A record that B wrote, naming A's book (its device, number and birth are there for anyone to
// see, and its checksum anyone can compute), pairs A's notes with files that are gone, or A's
// files with notes that A's book no longer has: taken as none, it deletes nothing. The same
// record as A's own does delete, so that the rows show what the trust keeps from happening.
TEST_F(SyncTwoUsers, AnotherUsersRecordDeletesNothing) {
  const std::string b_record =
      "kalvet-sync: FOLDER/.kalvet-sync: the record of the last sync was made by a user who may "
      "not change the book; the book and the folder are merged as at a first sync, nothing "
      "deleted\n";
  enum class Pairs { kNotesWithGoneFiles, kFilesWithGoneNotes };
  const struct {
    const char* name;
    Pairs pairs;
    bool b_wrote_it;
  } rows[] = {
      {"B's record pairing A's notes with files not there", Pairs::kNotesWithGoneFiles, true},
      {"B's record pairing A's files with notes not there", Pairs::kFilesWithGoneNotes, true},
      {"A's own record pairing notes with files not there", Pairs::kNotesWithGoneFiles, false},
      {"A's own record pairing files with notes not there", Pairs::kFilesWithGoneNotes, false},
  };
  const SharedDirectory kinds[] = {{"sticky world-writable folder", 01777},
                                   {"set-group-ID group folder", 02775}};
  int round = 0;
  for (const SharedDirectory& kind : kinds) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(kind.name) + ", " + row.name);
      MakeWorld(kind, ++round);
      ASSERT_EQ(SyncAsA().status, 0);
      const std::vector<std::string> notes = BookNotes(Book(home_));
      const std::vector<std::string> files = IcsFiles();
      ASSERT_EQ(files.size(), 12u);
      if (row.pairs == Pairs::kNotesWithGoneFiles) {
        for (const std::string& name : files) std::filesystem::remove(folder_ + "/" + name);
      } else {
        // All but the last note gone from the book, in place: the same book.
        std::vector<std::string> slots = OldSlots();
        slots.erase(slots.begin(), slots.end() - 1);
        SetBook(home_, FileWithDay(kMay1, RecordOf(slots)));
      }
      if (row.b_wrote_it) GiveToB(Record());
      const RunResult result = SyncAsA();
      std::string err = result.err;
      for (size_t at; (at = err.find(folder_)) != std::string::npos;) {
        err.replace(at, folder_.size(), "FOLDER");
      }
      if (row.b_wrote_it) {
        // The book and the folder merged, nothing deleted. A sticky folder keeps A from putting
        // its own record in the place of B's: told, and the run ends with 1.
        EXPECT_EQ(Sorted(BookNotes(Book(home_))), Sorted(notes));
        EXPECT_EQ(IcsFiles().size(), 12u);
        EXPECT_EQ(err.substr(0, b_record.size()), b_record);
        EXPECT_EQ(result.status, kind.mode == 01777 ? 1 : 0) << result.err;
      } else {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(err, "");
        EXPECT_EQ(BookNotes(Book(home_)).size(), row.pairs == Pairs::kNotesWithGoneFiles ? 0u : 1u);
        EXPECT_EQ(IcsFiles().size(), row.pairs == Pairs::kNotesWithGoneFiles ? 0u : 1u);
      }
    }
  }
}

// A record that a member of the book's group wrote counts (the member may change the book), but
// it never removes a file of another owner than the user who syncs: A's files of notes deleted
// from A's book go, B's stay, and come back as notes.
TEST_F(SyncTwoUsers, AMembersRecordRemovesNoFileOfAnotherOwner) {
  MakeWorld({"group folder", 02775}, 300, 0664);
  ASSERT_EQ(chown((home_ + "/KALVET.DAT").c_str(), kUserA, kSharedGroup), 0);
  ASSERT_EQ(SyncAsA().status, 0);
  const std::vector<std::string> files = IcsFiles();
  ASSERT_EQ(files.size(), 12u);
  // All but the last note gone from the book; five of the files and the record B's.
  std::vector<std::string> slots = OldSlots();
  slots.erase(slots.begin(), slots.end() - 1);
  SetBook(home_, FileWithDay(kMay1, RecordOf(slots)));
  std::vector<std::string> b_files;
  for (const std::string& name : files) {
    if (b_files.size() == 5) break;
    if (ReadFileBytes(folder_ + "/" + name).value_or("").find("SUMMARY:c\r") != std::string::npos) {
      continue;  // the file of the note that stays
    }
    GiveToB(folder_ + "/" + name);
    b_files.push_back(name);
  }
  GiveToB(Record());
  const RunResult result = SyncAsA();
  EXPECT_EQ(result.status, 0) << result.err;
  if (!kGroupMembershipKnown) {
    // Who belongs to the group cannot be told: B's record is taken as none, and nothing goes.
    EXPECT_EQ(result.err, "kalvet-sync: " + Record() +
                              ": the record of the last sync was made by a user who may not "
                              "change the book; the book and the folder are merged as at a "
                              "first sync, nothing deleted\n");
    EXPECT_EQ(IcsFiles().size(), 12u);
    return;
  }
  EXPECT_EQ(result.err, "");
  std::vector<std::string> left = IcsFiles();
  EXPECT_EQ(left.size(), 6u);
  for (const std::string& name : b_files) {
    EXPECT_TRUE(std::find(left.begin(), left.end(), name) != left.end()) << name;
  }
  // The next sync takes B's files as new to the book.
  ASSERT_EQ(SyncAsA().status, 0);
  EXPECT_EQ(BookNotes(Book(home_)).size(), 6u);
}

// What B plants in a group folder under a .ics name (a link to A's private file, which B may not
// read; a FIFO) is never followed, read or opened: A's book takes nothing of it, A's record shows
// none of it, and the run says what it left alone.
TEST_F(SyncTwoUsers, WhatIsNoRegularFileIsLeftAlone) {
  const std::string secret =
      PhoneEvent("secret.ics", "19900704", "RRULE:FREQ=YEARLY\r\n", "private secret");
  const struct {
    const char* name;
    bool link;
  } plants[] = {{"a link to A's private calendar", true}, {"a FIFO", false}};
  int round = 100;
  for (const auto& plant : plants) {
    SCOPED_TRACE(plant.name);
    MakeWorld({"group folder", 02775}, ++round);
    const std::string private_file = home_ + "/private.ics";
    ASSERT_TRUE(WriteFileBytes(private_file, secret));
    ASSERT_EQ(chown(private_file.c_str(), kUserA, kUserA), 0);
    ASSERT_EQ(chmod(private_file.c_str(), 0600), 0);
    const std::string planted = folder_ + "/planted.ics";
    if (plant.link) {
      ASSERT_EQ(symlink(private_file.c_str(), planted.c_str()), 0);
      ASSERT_EQ(lchown(planted.c_str(), kUserB, kSharedGroup), 0);
    } else {
      ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
      ASSERT_EQ(chown(planted.c_str(), kUserB, kSharedGroup), 0);
    }
    const std::string book = Book(home_);
    const RunResult result = SyncAsA();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "kalvet-sync: " + folder_ +
                              ": 1 .ics names that are no regular files (links, FIFOs, devices) "
                              "are left alone\n");
    EXPECT_EQ(Book(home_), book);
    EXPECT_EQ(ReadFileBytes(Record()).value_or("").find("secret"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(private_file), secret);
  }
}

// The record and the files hold what the book holds: no one may read them who may not read the
// book. A's book of mode 0640 (A's group) in a set-group-ID folder, whose group every new file
// would get: the record and the files are of A's group, mode 0640; a book of mode 0600 gives 0600.
TEST_F(SyncTwoUsers, TheRecordIsNoMoreReadableThanTheBook) {
  int round = 200;
  for (const mode_t mode : {0640, 0600, 0644}) {
    SCOPED_TRACE("book of mode 0" + std::to_string(mode >> 6) + std::to_string(mode >> 3 & 7) +
                 std::to_string(mode & 7));
    MakeWorld({"group folder", 02775}, ++round, mode);
    ASSERT_EQ(SyncAsA().status, 0);
    std::vector<std::string> paths = {Record()};
    for (const std::string& name : IcsFiles()) paths.push_back(folder_ + "/" + name);
    ASSERT_EQ(paths.size(), 13u);
    for (const std::string& path : paths) {
      struct stat status;
      ASSERT_EQ(stat(path.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, mode) << path;
      EXPECT_EQ(status.st_uid, kUserA) << path;
      EXPECT_EQ(status.st_gid, kUserA) << path;
    }
  }
}

}  // namespace
}  // namespace kalvet_test
