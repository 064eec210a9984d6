// What the journal's end-to-end tests share: a day of twelve notes on May 1 and the add and the
// delete that change it, journals made by hand, a directory with a book and the runs in it, and
// two users who share a directory. May 1 is used throughout: its record crosses a 4 KiB page
// boundary, where a write that is cut short tears it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "call_trace.h"
#include "e2e_support.h"
#include "power_loss.h"

namespace kalvet_test {

static_assert((kMay1 * kRecordSize) / 4096 != ((kMay1 + 1) * kRecordSize - 1) / 4096);

// Twelve notes, so that a change moves slots in both halves of the record: eleven B notes and a C.
inline std::vector<std::string> OldSlots() {
  std::vector<std::string> slots;
  for (int i = 0; i < 11; ++i) {
    std::string text = "b";
    text += std::to_string(i);
    slots.push_back(Slot(2, 1950 + i, text));
  }
  slots.push_back(Slot(3, 2000, "c"));
  return slots;
}

inline const std::string kOldDay = RecordOf(OldSlots());

// The day's listings, as the list command shows them: before any change, after the add and after
// the delete below.
inline const std::string kOldListing = kBanner +
                                       "B [ 1] 1950. 5. 1:b0\r\n"
                                       "B [ 2] 1951. 5. 1:b1\r\n"
                                       "B [ 3] 1952. 5. 1:b2\r\n"
                                       "B [ 4] 1953. 5. 1:b3\r\n"
                                       "B [ 5] 1954. 5. 1:b4\r\n"
                                       "B [ 6] 1955. 5. 1:b5\r\n"
                                       "B [ 7] 1956. 5. 1:b6\r\n"
                                       "B [ 8] 1957. 5. 1:b7\r\n"
                                       "B [ 9] 1958. 5. 1:b8\r\n"
                                       "B [10] 1959. 5. 1:b9\r\n"
                                       "B [11] 1960. 5. 1:b10\r\n"
                                       "C [12] 2000. 5. 1:c\r\n";
inline const std::string kAddedListing = kBanner +
                                         "A [ 1] 1968. 5. 1:new\r\n"
                                         "B [ 2] 1950. 5. 1:b0\r\n"
                                         "B [ 3] 1951. 5. 1:b1\r\n"
                                         "B [ 4] 1952. 5. 1:b2\r\n"
                                         "B [ 5] 1953. 5. 1:b3\r\n"
                                         "B [ 6] 1954. 5. 1:b4\r\n"
                                         "B [ 7] 1955. 5. 1:b5\r\n"
                                         "B [ 8] 1956. 5. 1:b6\r\n"
                                         "B [ 9] 1957. 5. 1:b7\r\n"
                                         "B [10] 1958. 5. 1:b8\r\n"
                                         "B [11] 1959. 5. 1:b9\r\n"
                                         "B [12] 1960. 5. 1:b10\r\n"
                                         "C [13] 2000. 5. 1:c\r\n";
inline const std::string kDeletedListing = kBanner +
                                           "B [ 1] 1951. 5. 1:b1\r\n"
                                           "B [ 2] 1952. 5. 1:b2\r\n"
                                           "B [ 3] 1953. 5. 1:b3\r\n"
                                           "B [ 4] 1954. 5. 1:b4\r\n"
                                           "B [ 5] 1955. 5. 1:b5\r\n"
                                           "B [ 6] 1956. 5. 1:b6\r\n"
                                           "B [ 7] 1957. 5. 1:b7\r\n"
                                           "B [ 8] 1958. 5. 1:b8\r\n"
                                           "B [ 9] 1959. 5. 1:b9\r\n"
                                           "B [10] 1960. 5. 1:b10\r\n"
                                           "C [11] 2000. 5. 1:c\r\n";

struct Change {
  const char* name;
  std::string word;
  std::string answer;  // keys on standard input for the delete question
  std::string new_day;
  std::string new_listing;
};

inline Change MakeChange(const char* name, const std::string& word, const std::string& answer,
                         const std::vector<std::string>& new_slots,
                         const std::string& new_listing) {
  return {name, word, answer, RecordOf(new_slots), new_listing};
}

// The add puts an A note first; the delete takes the first B note out. Either moves every slot.
inline const Change kChanges[] = {
    MakeChange(
        "add", "A19680501:new", "",
        [] {
          std::vector<std::string> slots = OldSlots();
          slots.insert(slots.begin(), Slot(1, 1968, "new"));
          return slots;
        }(),
        kAddedListing),
    MakeChange(
        "delete", "D0501,1", "y",
        [] {
          std::vector<std::string> slots = OldSlots();
          std::string gone = slots.front();
          gone[0] = 0;
          slots.erase(slots.begin());
          slots.push_back(gone);
          return slots;
        }(),
        kDeletedListing),
};

// A journal as a program would write it, for the day index given (an index beyond the book's
// included): header "KVJRNL02", the book's size, one day; the day's index, its old and new record;
// the CRC-32 of all that.
inline std::string Little(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

inline uint32_t Crc32Of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

inline std::string CraftJournal(int day_index, const std::string& old_day,
                                const std::string& new_day) {
  std::string journal = "KVJRNL02" + Little(kFileSize, 8) + Little(1, 2) + std::string(6, '\0');
  journal += Little(static_cast<uint64_t>(day_index), 2) + Little(0, 2) + old_day + new_day;
  return journal + Little(Crc32Of(journal), 4);
}

// A journal that would put a forged day into the book: whole, its old record the forgery, its new
// one the day as it is but for the record's last sector (of the three the record of May 1 lies
// in), where the forgery holds the day as it is. The day is then a mix of the two at sectors, not
// the whole new record: such a journal would be rolled back, were it trusted.
inline std::string ForgedHotJournal(const std::string& day, const std::string& forged_text) {
  constexpr size_t kLastSector = 768;  // from the record's start: 154880 + 768 is 512 x 304
  static_assert((kMay1 * kRecordSize + kLastSector) % 512 == 0);
  std::string forged = RecordOf({Slot(1, 1999, forged_text)});
  forged.replace(kLastSector, kRecordSize - kLastSector, day.substr(kLastSector));
  std::string newer = day;
  newer.replace(kLastSector, kRecordSize - kLastSector,
                std::string(kRecordSize - kLastSector, 'x'));
  return CraftJournal(kMay1, forged, newer);
}

// A journal of the earlier format, as an earlier build wrote it: header "KVJRNL01", the book's
// device, inode and size, one day; the day's index and its old record; the CRC-32 of all that.
inline std::string CraftLegacyJournal(const std::string& book_path, int day_index,
                                      const std::string& old_day, uint64_t inode_offset = 0) {
  struct stat book;
  EXPECT_EQ(stat(book_path.c_str(), &book), 0);
  std::string journal =
      "KVJRNL01" + Little(book.st_dev, 8) + Little(book.st_ino + inode_offset, 8) +
      Little(static_cast<uint64_t>(book.st_size), 8) + Little(1, 2) + Little(0, 2);
  journal += Little(static_cast<uint64_t>(day_index), 2) + Little(0, 2) + old_day;
  return journal + Little(Crc32Of(journal), 4);
}

class Journal : public ::testing::Test {
 protected:
  void SetUp() override { SetBook(dir_.path(), FileWithDay(kMay1, kOldDay)); }

  void SetBook(const std::string& dir, const std::string& bytes) {
    ASSERT_TRUE(WriteFileBytes(dir + "/KALVET.DAT", bytes));
  }
  std::string Book(const std::string& dir) const {
    return ReadFileBytes(dir + "/KALVET.DAT").value_or("<missing>");
  }
  std::string Book() const { return Book(dir_.path()); }
  std::string JournalFile(const std::string& dir) const { return dir + "/KALVET.JNL"; }
  bool JournalThere(const std::string& dir) const {
    return std::filesystem::exists(std::filesystem::symlink_status(JournalFile(dir)));
  }

  // A run without a terminal (the console on standard error), keys on standard input, for
  // RunChecked; the companions' messages in English.
  static RunOptions Offline(const std::string& dir, std::vector<std::string> args,
                            const std::string& keys = "") {
    RunOptions options;
    options.args = std::move(args);
    options.dir = dir;
    options.terminal = false;
    options.stdin_data = keys;
    options.env = {{"LANGUAGE", "C"}};
    return options;
  }

  RunResult Kalvet(const std::string& dir, const std::string& word, const std::string& keys = "",
                   const std::string& fault = "") {
    RunOptions options = Offline(dir, {word}, keys);
    if (!fault.empty()) {
      options.program = KALVET_FAULT_BINARY;
      options.env.push_back({"KALVET_FAULT", fault});
    }
    return RunChecked(options);
  }

  // Runs the change and checks that it went through its journal, without the notice.
  void ExpectJournaledChange(const std::string& dir, const std::string& word) {
    std::vector<TracedCall> calls;
    const RunResult result = RunTraced(Offline(dir, {word}), &calls);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(FindStep(calls, steps::kJournalFlush).has_value()) << word << ": no journal";
    EXPECT_FALSE(JournalThere(dir));
  }

  // The change stopped by a write cut short and a kill: a torn record and a journal left.
  void TearChange(const std::string& dir, const Change& change) {
    std::vector<TracedCall> calls;
    RunTraced(Offline(dir, {change.word}, change.answer), &calls);
    SetBook(dir, FileWithDay(kMay1, kOldDay));
    const RunResult result =
        Kalvet(dir, change.word, change.answer, FaultAt(calls, steps::kRecordWrite, "torn"));
    ASSERT_EQ(result.status, 128 + SIGKILL);
    ASSERT_NE(Book(dir), FileWithDay(kMay1, kOldDay));
    ASSERT_NE(Book(dir), FileWithDay(kMay1, change.new_day));
  }

  // After a creation cut short in dir, and before any other run there: the book is the old one or
  // the whole new one, and the next list shows it and leaves nothing under the new book's name.
  // Whether the old one was left.
  bool ExpectOldOrNewBook(const std::string& dir, const std::string& old_book) {
    const bool old_left = Book(dir) == old_book;
    EXPECT_TRUE(old_left || Book(dir) == EmptyFile());
    const RunResult listed = Kalvet(dir, "R0501");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, old_left ? kOldListing : kBanner);
    EXPECT_FALSE(ReadFileBytes(dir + "/KALVET.NEW").has_value());
    return old_left;
  }

  TempDir dir_;
};

// Two users share a directory: A (1001) keeps a book there, B (1002) may write the directory but
// not A's book. Each is started as that user, without any capability, with a user and group
// database of the test's in which both are members of the shared group (1003); C (1004) is not.
inline constexpr uid_t kUserA = 1001;
inline constexpr uid_t kUserB = 1002;
inline constexpr uid_t kUserC = 1004;
inline constexpr gid_t kSharedGroup = 1003;
inline const std::string kRunAsA = "1001:1001:1003";
inline const std::string kRunAsB = "1002:1002:1003";
inline const std::string kRunAsC = "1004:1004";

// A directory of the two users, inside a test directory that both may pass through.
struct SharedDirectory {
  const char* name;
  mode_t mode;  // with its group the shared one
};
inline constexpr SharedDirectory kSharedDirectories[] = {
    {"group-writable directory", 0775},
    {"sticky world-writable directory", 01777},
};

class TwoUsers : public Journal {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      KALVET_SKIP() << "needs root, or the root of a user namespace with subordinate ids, to run "
                       "as two other users (ctest starts it through tools/with-other-users)";
    }
    if (!FindInPath("setpriv")) KALVET_SKIP() << "needs setpriv (util-linux) to run as other users";
    if (!FindInPath("unshare")) KALVET_SKIP() << "needs unshare (util-linux) for a user database";
    Journal::SetUp();
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    // The programs where both users reach them: the build tree may be in a home of mode 0700.
    const std::string programs = dir_.path() + "/programs";
    ASSERT_EQ(mkdir(programs.c_str(), 0755), 0);
    for (std::string* program : {&kalvet_, &kalvet_fault_}) {
      const std::string copy = programs + "/" + std::filesystem::path(*program).filename().string();
      ASSERT_TRUE(std::filesystem::copy_file(*program, copy));
      *program = copy;
    }
    ASSERT_TRUE(WriteFileBytes(users_.File("passwd"),
                               "root:x:0:0:root:/root:/bin/sh\n"
                               "usera:x:1001:1001::/nonexistent:/bin/sh\n"
                               "userb:x:1002:1002::/nonexistent:/bin/sh\n"
                               "userc:x:1004:1004::/nonexistent:/bin/sh\n"));
    ASSERT_TRUE(WriteFileBytes(users_.File("group"),
                               "root:x:0:\nusera:x:1001:\nuserb:x:1002:\n"
                               "team:x:1003:usera,userb\nuserc:x:1004:\n"));
  }

  // A fresh shared directory with A's book of mode 0644 in it.
  std::string MakeShared(const SharedDirectory& kind, int round) {
    const std::string shared = dir_.path() + "/shared" + std::to_string(round);
    EXPECT_EQ(mkdir(shared.c_str(), 0700), 0);
    EXPECT_EQ(chown(shared.c_str(), 0, kSharedGroup), 0);
    EXPECT_EQ(chmod(shared.c_str(), kind.mode), 0);
    SetBook(shared, FileWithDay(kMay1, kOldDay));
    EXPECT_EQ(chown((shared + "/KALVET.DAT").c_str(), kUserA, kUserA), 0);
    EXPECT_EQ(chmod((shared + "/KALVET.DAT").c_str(), 0644), 0);
    return shared;
  }

  RunResult As(const std::string& user, const std::string& dir, const std::string& word,
               const std::string& keys = "", const std::string& fault = "") {
    RunOptions options = Offline(dir, {word}, keys);
    options.user = user;
    options.user_database = users_.path();
    options.program = kalvet_;
    if (!fault.empty()) {
      options.program = kalvet_fault_;
      options.env.push_back({"KALVET_FAULT", fault});
    }
    return RunChecked(options);
  }

  TempDir users_;
  std::string kalvet_ = KALVET_BINARY;
  std::string kalvet_fault_ = KALVET_FAULT_BINARY;
};

}  // namespace kalvet_test
