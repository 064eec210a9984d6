#include "store/day_book_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "store/add.h"
#include "store/regroup.h"
#include "support/records.h"

namespace {

namespace fs = std::filesystem;

// What the store told its caller: it shows nothing itself, so a test needs no console.
int waiting_notices = 0;
int no_journal_notices = 0;
void CountWaiting() {
  ++waiting_notices;
}
void CountNoJournal() {
  ++no_journal_notices;
}
void FailTheTest(uint16_t error_number) {
  ADD_FAILURE() << "the book could not be opened: error " << error_number;
}
void FailAsReplaced() {
  ADD_FAILURE() << "the book was taken as replaced";
}

struct BookFolder {
  BookFolder() {
    // Beside the tests' build, whose runs of the same test never overlap.
    folder = fs::current_path() /
             ("store-test-" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    book = (folder / "KALVET.DAT").string();
    std::ofstream(book, std::ios::binary) << std::string(kalvet_test::kFileSize, '\0');
  }
  ~BookFolder() { fs::remove_all(folder); }
  std::string Bytes() const {
    std::ifstream in(book, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  DayBookOpening Opening(FileAccess access, FileLock lock) const {
    return {book.c_str(), access,         lock,        false,
            CountWaiting, CountNoJournal, FailTheTest, FailAsReplaced};
  }
  fs::path folder;
  std::string book;
};

TEST(DayBook, RecordsTheCallerPassesComeBackAfterTheChange) {
  BookFolder folder;
  waiting_notices = no_journal_notices = 0;
  DayRecord records[2];
  DayRecord as_read[2];
  const int16_t days[2] = {121, 365};
  {
    DayBook book = OpenDayBook(folder.Opening(FileAccess::kReadWrite, FileLock::kExclusive));
    for (int i = 0; i < 2; ++i) {
      ReadDayRecord(book, days[i], &records[i]);
      as_read[i] = records[i];
      Text text{};
      AppendToText(text, "note", 4);
      ASSERT_TRUE(AddNote(records[i], 2, static_cast<int16_t>(1968 + i), text));
      RegroupSlots(records[i]);
    }
    WriteDayRecords(book, records, as_read, days, 2);
    EXPECT_TRUE(CloseDayBook(book, 0x0250));
  }
  // On the disk, and nothing left beside the book.
  const std::string bytes = folder.Bytes();
  ASSERT_EQ(bytes.size(), kalvet_test::kFileSize);
  EXPECT_EQ(bytes.substr(121 * kalvet_test::kRecordSize, kalvet_test::kSlotSize),
            kalvet_test::Slot(2, 1968, "note", std::string(56, '\0')));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.folder), fs::directory_iterator()), 1);

  // Read back by a run that only reads, one day and the whole book.
  DayBook book = OpenDayBook(folder.Opening(FileAccess::kReadOnly, FileLock::kShared));
  static DayRecord all[DaysPerFile];
  ReadAllDayRecords(book, all);
  DayRecord day;
  ReadDayRecord(book, 365, &day);
  EXPECT_TRUE(CloseDayBook(book, 0x0250));
  EXPECT_EQ(std::memcmp(&all[121], &records[0], sizeof(DayRecord)), 0);
  EXPECT_EQ(std::memcmp(&all[365], &records[1], sizeof(DayRecord)), 0);
  EXPECT_EQ(std::memcmp(&day, &records[1], sizeof(DayRecord)), 0);
  EXPECT_EQ(waiting_notices, 0);
  EXPECT_EQ(no_journal_notices, 0);
}

TEST(DayBook, RecordsWrittenBackAsReadChangeNothing) {
  BookFolder folder;
  const std::string before = folder.Bytes();
  DayBook book = OpenDayBook(folder.Opening(FileAccess::kReadWrite, FileLock::kExclusive));
  DayRecord record;
  const int16_t day = 59;
  ReadDayRecord(book, day, &record);
  const DayRecord as_read = record;
  WriteDayRecords(book, &record, &as_read, &day, 1);
  EXPECT_FALSE(book.changed_on_disk);
  EXPECT_TRUE(CloseDayBook(book, 0x0250));
  EXPECT_EQ(folder.Bytes(), before);
}

}  // namespace
