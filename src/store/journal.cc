#include "store/journal.h"

#include <cstring>

#include "platform/terminal.h"
#include "services/run_end.h"

// The journal file, all numbers little-endian:
//   header   8 bytes "KVJRNL01", the book's device (8) and inode (8), the book's size (8), the
//            number of records n (2), 2 bytes 0: 36 bytes;
//   records  n times: the day index (2), 2 bytes 0, the record as it was before the change (1280);
//   trailer  the CRC-32 of everything before it (4).
// A journal is whole only when its length and its checksum agree with its header. The change is
// complete once the journal's removal is on the disk; until then, a journal found by a later run
// means the change may be half done, and its records are put back.

namespace {

constexpr CheckPlace kCheckWritePosition = 0x0240;
constexpr CheckPlace kCheckWrite = 0x0244;
constexpr CheckPlace kCheckWriteFlush = 0x0248;
constexpr CheckPlace kCheckRemove = 0x0288;
constexpr CheckPlace kCheckRemoveFlush = 0x028C;
constexpr CheckPlace kCheckRepairWrite = 0x0290;
constexpr CheckPlace kCheckRepairFlush = 0x0294;
constexpr CheckPlace kCheckRepairRemove = 0x0298;
constexpr CheckPlace kCheckRepairRemoveFlush = 0x029C;

constexpr char kMagic[8] = {'K', 'V', 'J', 'R', 'N', 'L', '0', '1'};
constexpr int kHeaderSize = 36;
constexpr int kEntrySize = 4 + DayRecordSize;
constexpr int kTrailerSize = 4;
constexpr int kMaxJournalSize = kHeaderSize + DaysPerFile * kEntrySize + kTrailerSize;

char journal_name[4096];

// The journal as written or as read, and why it could not be read.
uint8_t journal[kMaxJournalSize];
int journal_size = 0;
uint16_t journal_error = 0;

constexpr auto kCrcTable = [] {
  struct Table {
    uint32_t entries[256];
  } table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    table.entries[i] = crc;
  }
  return table;
}();

uint32_t Crc32(const uint8_t* bytes, int length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < length; ++i) crc = kCrcTable.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void PutNumber(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetNumber(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

int EntryCount() {
  return static_cast<int>(GetNumber(journal + 32, 2));
}
uint8_t* Entry(int i) {
  return journal + kHeaderSize + i * kEntrySize;
}
int16_t EntryDay(int i) {
  return static_cast<int16_t>(GetNumber(Entry(i), 2));
}
const uint8_t* EntryOld(int i) {
  return Entry(i) + 4;
}

uint16_t WriteRecordAt(FileHandle file, int day_index, const void* record) {
  const uint16_t positioned = PositionFile(file, RecordOffset(day_index));
  return positioned != 0 ? positioned : WriteFileBytes(file, record, DayRecordSize);
}

// Makes the journal of the change whole on the disk; false, with nothing of it left behind where
// that can be done, when it cannot be made.
bool WriteJournal(FileHandle book, const DayRecord* old_records, const int16_t* day_indexes,
                  int count) {
  FileStatus status;
  if (StatusOfFile(book, &status) != 0) return false;
  memcpy(journal, kMagic, sizeof kMagic);
  PutNumber(journal + 8, status.device, 8);
  PutNumber(journal + 16, status.inode, 8);
  PutNumber(journal + 24, static_cast<uint64_t>(status.size), 8);
  PutNumber(journal + 32, static_cast<uint64_t>(count), 2);
  PutNumber(journal + 34, 0, 2);
  for (int i = 0; i < count; ++i) {
    uint8_t* entry = Entry(i);
    PutNumber(entry, static_cast<uint64_t>(day_indexes[i]), 2);
    PutNumber(entry + 2, 0, 2);
    memcpy(entry + 4, &old_records[i], DayRecordSize);
  }
  const int body = kHeaderSize + count * kEntrySize;
  PutNumber(journal + body, Crc32(journal, body), 4);
  journal_size = body + kTrailerSize;

  FileHandle file = -1;
  if (CreateNewFile(journal_name, status.permissions, &file) != 0) return false;
  const bool whole = WriteFileBytes(file, journal, journal_size) == 0 && FlushFile(file) == 0;
  const bool closed = CloseFile(file) == 0;
  if (whole && closed && FlushDirectoryOf(journal_name) == 0) return true;
  RemoveFile(journal_name);
  return false;
}

// After a failed change: the old records back where the change may have reached, flushed.
bool PutBackOldRecords(FileHandle book, const DayRecord* old_records, const int16_t* day_indexes,
                       int reached) {
  for (int i = 0; i < reached; ++i) {
    if (WriteRecordAt(book, day_indexes[i], &old_records[i]) != 0) return false;
  }
  return FlushFile(book) == 0;
}

}  // namespace

void NameJournal(const char* book_name) {
  constexpr int kExtensionRoom = 5;  // ".JNL" and its 0
  if (RealFileName(book_name, journal_name, sizeof journal_name - kExtensionRoom) != 0) {
    const size_t length = strlen(book_name);
    if (length >= sizeof journal_name - kExtensionRoom) {
      journal_name[0] = '\0';
      return;
    }
    memcpy(journal_name, book_name, length + 1);
  }
  // The extension is what follows the last dot of the last part of the name, if any.
  char* base = journal_name;
  char* dot = nullptr;
  char* end = journal_name;
  for (; *end != '\0'; ++end) {
    if (*end == '/') base = end + 1;
    if (*end == '.') dot = end;
  }
  if (dot == nullptr || dot <= base) dot = end;
  memcpy(dot, ".JNL", kExtensionRoom);
}

const char* JournalName() {
  return journal_name;
}

JournalFound ExamineJournal(FileHandle book, bool will_change) {
  constexpr uint16_t kFileNotFound = 2;
  journal_size = 0;
  journal_error = 0;
  if (journal_name[0] == '\0') return JournalFound::kNone;
  FileHandle file = -1;
  if (!OpenIfThere(journal_name, &file)) {
    // Why, only for a run that will change the book: for the others it costs what the look does.
    // (A directory of that name opens above, and is kept below as no journal.)
    if (!will_change) return JournalFound::kNone;
    journal_error = OpenExistingFile(journal_name, FileAccess::kReadOnly, &file);
    if (journal_error == 0) CloseFile(file);
    return journal_error == kFileNotFound ? JournalFound::kNone : JournalFound::kUnreadable;
  }
  FileStatus status;
  journal_error = StatusOfFile(file, &status);
  const bool fits = journal_error == 0 && status.regular && status.size <= kMaxJournalSize;
  if (fits) {
    journal_size = static_cast<int>(status.size);
    journal_error = ReadFileBytes(file, journal, journal_size);
  }
  CloseFile(file);
  if (journal_error != 0) return JournalFound::kUnreadable;
  if (!fits) return JournalFound::kKept;
  if (journal_size < kHeaderSize) return JournalFound::kIncomplete;
  if (memcmp(journal, kMagic, sizeof kMagic) != 0) return JournalFound::kKept;
  const int count = EntryCount();
  if (count < 1 || count > DaysPerFile) return JournalFound::kKept;
  const int body = kHeaderSize + count * kEntrySize;
  if (journal_size < body + kTrailerSize) return JournalFound::kIncomplete;
  if (journal_size > body + kTrailerSize) return JournalFound::kKept;
  if (GetNumber(journal + body, 4) != Crc32(journal, body)) return JournalFound::kKept;

  FileStatus book_status;
  if (StatusOfFile(book, &book_status) != 0 || GetNumber(journal + 8, 8) != book_status.device ||
      GetNumber(journal + 16, 8) != book_status.inode ||
      GetNumber(journal + 24, 8) != static_cast<uint64_t>(book_status.size)) {
    return JournalFound::kKept;
  }
  for (int i = 0; i < count; ++i) {
    const int day = EntryDay(i);
    if (day < 0 || day >= DaysPerFile || RecordOffset(day + 1) > book_status.size) {
      return JournalFound::kKept;
    }
  }
  return JournalFound::kHot;
}

void RollBackJournal(FileHandle book) {
  HoldEndingSignals();
  for (int i = 0; i < EntryCount(); ++i) {
    ErrorNumber = WriteRecordAt(book, EntryDay(i), EntryOld(i));
    CheckIo(kCheckRepairWrite);
  }
  ErrorNumber = FlushFile(book);
  CheckIo(kCheckRepairFlush);
  // A journal that stayed would be rolled back again over later changes: the run must not go on.
  ErrorNumber = RemoveFile(journal_name);
  CheckIo(kCheckRepairRemove);
  ErrorNumber = FlushDirectoryOf(journal_name);
  CheckIo(kCheckRepairRemoveFlush);
  ReleaseEndingSignals();
}

bool OldRecordFromJournal(int16_t day_index, DayRecord* record) {
  for (int i = 0; i < EntryCount(); ++i) {
    if (EntryDay(i) == day_index) {
      memcpy(record, EntryOld(i), DayRecordSize);
      return true;
    }
  }
  return false;
}

void WriteRecordsAsOneChange(FileHandle book, const DayRecord* records,
                             const DayRecord* old_records, const int16_t* day_indexes, int count) {
  HoldEndingSignals();
  // Records written back as they were (a declined delete) cannot tear into anything else.
  bool changes = false;
  for (int i = 0; i < count && !changes; ++i) {
    changes = memcmp(&old_records[i], &records[i], DayRecordSize) != 0;
  }
  const bool journaled = changes && WriteJournal(book, old_records, day_indexes, count);

  uint16_t error = 0;
  CheckPlace place = 0;
  int reached = 0;
  for (int i = 0; i < count && error == 0; ++i) {
    reached = i + 1;
    error = PositionFile(book, RecordOffset(day_indexes[i]));
    place = kCheckWritePosition;
    if (error == 0) {
      error = WriteFileBytes(book, &records[i], DayRecordSize);
      place = kCheckWrite;
    }
  }
  if (error == 0) {
    error = FlushFile(book);
    place = kCheckWriteFlush;
  }
  // The removal of the journal, on the disk, completes the change.
  bool journal_left = journaled;
  if (error == 0 && journaled) {
    error = RemoveFile(journal_name);
    place = kCheckRemove;
    journal_left = error != 0;
    if (error == 0) {
      error = FlushDirectoryOf(journal_name);
      place = kCheckRemoveFlush;
    }
  }
  // On any failure the old records go back; a journal whose records are back is no longer needed.
  if (error != 0 && PutBackOldRecords(book, old_records, day_indexes, reached) && journal_left) {
    RemoveFile(journal_name);
  }
  ReleaseEndingSignals();
  ErrorNumber = error;
  CheckIo(place);
}

uint16_t JournalError() {
  return journal_error;
}

uint16_t RemoveJournalOfBook(FileHandle book) {
  const JournalFound found = ExamineJournal(book, true);
  if (found == JournalFound::kNone || found == JournalFound::kKept) return 0;
  return RemoveFile(journal_name);
}
