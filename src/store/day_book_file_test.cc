#include "store/day_book_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/file.h"
#include "store/add.h"
#include "store/regroup.h"
#include "support/records.h"

namespace {

// What the store told its caller: it shows nothing itself, so a test needs no console.
int waiting_notices = 0;
int no_journal_notices = 0;
void CountWaiting(const void*) {
  ++waiting_notices;
}
void CountNoJournal(const void*) {
  ++no_journal_notices;
}
void FailTheTest(const void*, uint16_t error_number) {
  ADD_FAILURE() << "the book could not be opened: error " << error_number;
}
void FailAsReplaced(const void*) {
  ADD_FAILURE() << "the book was taken as replaced";
}
// The tests' one journal workspace: a test opens one book at a time.
JournalWorkspace journal_workspace;

// A book of zero bytes in the tests' working directory, whose runs of the same test never
// overlap, named for the test; removed with its journal's name afterwards.
struct BookFolder {
  BookFolder() {
    book = "store-test-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    journal = book + ".JNL";
    book += ".DAT";
    RemoveFile(book.c_str());
    RemoveFile(journal.c_str());
    FileHandle file = -1;
    EXPECT_EQ(CreateNewFile(book.c_str(), 0644, &file), 0);
    const std::string zeros(kalvet_test::kFileSize, '\0');
    EXPECT_EQ(WriteFileBytes(file, zeros.data(), static_cast<int>(zeros.size())), 0);
    EXPECT_EQ(CloseFile(file), 0);
  }
  ~BookFolder() {
    RemoveFile(book.c_str());
    RemoveFile(journal.c_str());
  }
  // The whole file: its length, then its bytes.
  std::string Bytes() const {
    FileHandle file = -1;
    EXPECT_EQ(OpenExistingFile(book.c_str(), FileAccess::kReadOnly, &file), 0);
    FileStatus status{};
    EXPECT_EQ(StatusOfFile(file, &status), 0);
    std::string bytes(static_cast<size_t>(status.size), '\0');
    EXPECT_EQ(ReadFileBytes(file, bytes.data(), static_cast<int>(bytes.size())), 0);
    CloseFile(file);
    return bytes;
  }
  // Whether a journal with content lies beside the book. Where the system keeps its name (an
  // emptied journal is used again), the file is empty: it can never be applied.
  bool JournalHoldsAChange() const {
    FileHandle file = -1;
    if (!OpenIfThere(journal.c_str(), &file)) return false;
    FileStatus status{};
    const bool holds = StatusOfFile(file, &status) != 0 || status.size != 0;
    CloseFile(file);
    return holds;
  }
  DayBookOpening Opening(FileAccess access, FileLock lock) const {
    return {.name = book.c_str(),
            .access = access,
            .lock = lock,
            .never_repair = false,
            .context = nullptr,
            .waiting_notice = CountWaiting,
            .no_journal_notice = CountNoJournal,
            .report_failure = FailTheTest,
            .report_replaced = FailAsReplaced,
            .io_failure_ending = kRuntimeErrorEnding,
            .journal_workspace = &journal_workspace};
  }
  std::string book;
  std::string journal;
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
    EXPECT_EQ(CloseDayBook(book, 0x0250), 0);
  }
  // On the disk, and no journal left that could be applied.
  const std::string bytes = folder.Bytes();
  ASSERT_EQ(bytes.size(), kalvet_test::kFileSize);
  EXPECT_EQ(bytes.substr(121 * kalvet_test::kRecordSize, kalvet_test::kSlotSize),
            kalvet_test::Slot(2, 1968, "note", std::string(56, '\0')));
  EXPECT_FALSE(folder.JournalHoldsAChange());

  // Read back by a run that only reads, one day and the whole book.
  DayBook book = OpenDayBook(folder.Opening(FileAccess::kReadOnly, FileLock::kShared));
  static DayRecord all[DaysPerFile];
  ReadAllDayRecords(book, all);
  DayRecord day;
  ReadDayRecord(book, 365, &day);
  EXPECT_EQ(CloseDayBook(book, 0x0250), 0);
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
  EXPECT_EQ(CloseDayBook(book, 0x0250), 0);
  EXPECT_EQ(folder.Bytes(), before);
}

}  // namespace
