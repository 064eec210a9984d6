#include "store/day_book_file.h"

#include "platform/terminal.h"
#include "services/messages.h"
#include "services/numbers.h"
#include "store/journal.h"

DayRecord TheDayRecord;
DayBookFile TheDayBookFile = {DayBookFileName, -1};

namespace {

// The create command's steps up to the first record: the open, the lock, the removal of an old
// journal and the truncation. Each has its own name; they share one location, the one that every
// failure among them has always shown.
constexpr CheckPlace kCheckCreateOpen = 0x0210;
constexpr CheckPlace kCheckCreateLock = 0x0210;
constexpr CheckPlace kCheckCreateJournal = 0x0210;
constexpr CheckPlace kCheckCreateTruncate = 0x0210;
constexpr CheckPlace kCheckCreatePosition = 0x0214;
constexpr CheckPlace kCheckCreateWrite = 0x0218;
constexpr CheckPlace kCheckCreateFlush = 0x021C;
constexpr CheckPlace kCheckCreateClose = 0x0220;
constexpr CheckPlace kCheckReadPosition = 0x0230;
constexpr CheckPlace kCheckRead = 0x0234;
constexpr CheckPlace kCheckCreateDirectory = 0x0224;
constexpr CheckPlace kCheckJournalUnreadable = 0x0280;

// How the book is open, and whether its reads must see the records of a hot journal that could
// not be rolled back (a book that may only be read).
FileAccess open_access = FileAccess::kReadOnly;
FileLock open_lock = FileLock::kShared;
bool reads_see_journal = false;
bool never_repair = false;

// The record that ReadDayRecord last read from a book open for writing: the record as the book
// holds it, which the journal of WriteDayRecord keeps.
DayRecord record_as_read;

// The lock wait is the one file operation that the break key may end; nothing has changed yet.
uint16_t UnlessBreak(uint16_t result) {
  if (result == kBreakWhileLocking) ApplyBreakRule();
  return result;
}

// Takes the lock, after the notice and a wait when another run holds it.
uint16_t LockAfterNotice(FileHandle handle, FileLock lock, void (*notice)()) {
  uint16_t locked = UnlessBreak(TakeFileLock(handle, lock, false));
  if (locked == kLockBusy) {
    notice();
    // What the console holds is on the screen before the wait.
    ReleaseConsole();
    locked = UnlessBreak(TakeFileLock(handle, lock, true));
  }
  return locked;
}

// An empty record as the creation writes it: every slot 00 00 00 3C and 60 spaces.
void FillEmptyRecord() {
  const Text blank = BlankText(SlotTextBytes);
  for (EntrySlot& slot : TheDayRecord.slots) {
    slot.category = kEmptySlot;
    SetSlotYear(slot, 0);
    slot.text_length = blank.length;
    for (int i = 0; i < SlotTextBytes; ++i) slot.text[i] = blank.bytes[i];
  }
}

// The error number of the last failure to open the book or to take its lock.
uint16_t open_failure;

// Opens the book and waits for the lock, after the notice when another run holds it; false
// on a failure, nothing then open.
bool Reopen(FileAccess access, FileLock lock, const BookOpening& opening) {
  FileHandle handle = -1;
  open_failure = OpenExistingFile(TheDayBookFile.name, access, &handle);
  if (open_failure != 0) return false;
  open_failure = LockAfterNotice(handle, lock, opening.waiting_notice);
  if (open_failure != 0) {
    CloseFile(handle);
    return false;
  }
  TheDayBookFile.handle = handle;
  open_access = access;
  open_lock = lock;
  return true;
}

// Whether a hot journal lies beside the book. One of ours that is not whole is removed: its book
// was never touched; so is one whose days the book no longer holds, which would otherwise stand
// in the way of every later change's own journal. A run that will change the book cannot go on
// beside a journal it may not read, which could be rolled back over its change later.
bool HotJournal() {
  const bool will_change = open_access == FileAccess::kReadWrite && !never_repair;
  const JournalFound found = ExamineJournal(TheDayBookFile.handle, will_change);
  const bool removable = found == JournalFound::kIncomplete || found == JournalFound::kObsolete;
  if (removable && !never_repair) DiscardJournal();
  if (found == JournalFound::kUnreadable) {
    ErrorNumber = JournalError();
    CheckIo(kCheckJournalUnreadable);
  }
  return found == JournalFound::kHot;
}

// With the lock taken, before anything is read: what an interrupted change left is repaired. The
// repair needs the book open for writing under the exclusive lock; a run that holds less opens it
// so, and where the book may only be read (or must not be changed), its reads see the records as
// they were before.
bool Recover(const BookOpening& opening) {
  NameJournal(TheDayBookFile.name);
  if (!HotJournal()) return true;
  if (never_repair) {
    reads_see_journal = true;
    return true;
  }
  if (open_access != FileAccess::kReadWrite || open_lock != FileLock::kExclusive) {
    const FileAccess access = open_access;
    const FileLock lock = open_lock;
    CloseFile(TheDayBookFile.handle);
    if (!Reopen(FileAccess::kReadWrite, FileLock::kExclusive, opening)) {
      if (!Reopen(access, lock, opening)) return false;
      reads_see_journal = HotJournal();
      return true;
    }
    // Looked at again under the new lock: another run may have repaired it meanwhile.
    if (!HotJournal()) return true;
  }
  // The repair writes and flushes the book: what the console holds is shown before it.
  ReleaseConsole();
  RollBackJournal(TheDayBookFile.handle);
  return true;
}

// Opens the existing file and takes the lock, after the notice and a wait when another run holds
// it; false on a failure, whatever the cause, nothing then open.
bool OpenAndLock(FileAccess access, FileLock lock, const BookOpening& opening) {
  return Reopen(access, lock, opening) && Recover(opening);
}

}  // namespace

void BindDayBookFile(const char* name) {
  TheDayBookFile.name = name;
}

void NeverRepairDayBook() {
  never_repair = true;
}

void CreateDayBookFile() {
  FillEmptyRecord();
  FileHandle handle = -1;
  ErrorNumber = OpenOrCreateFile(TheDayBookFile.name, &handle);
  CheckIo(kCheckCreateOpen);
  // The lock comes before the truncation, so a run that holds the file never sees it cut.
  ErrorNumber = LockAfterNotice(handle, FileLock::kExclusive, WaitingNotice);
  CheckIo(kCheckCreateLock);
  // A journal of the old book must not be rolled back over the new one.
  NameJournal(TheDayBookFile.name);
  ErrorNumber = RemoveJournalOfBook(handle);
  CheckIo(kCheckCreateJournal);
  ErrorNumber = TruncateFile(handle);
  CheckIo(kCheckCreateTruncate);
  // The signals that end a run are held for a few records at a time rather than by each write
  // alone (two system calls a record): a signal still ends the creation within a few records, and
  // never inside one. A failure ends the run at once, with them still held.
  constexpr int kRecordsPerHold = 32;
  for (int day = 0; day < DaysPerFile; ++day) {
    if (day % kRecordsPerHold == 0) HoldEndingSignals();
    ErrorNumber = PositionFile(handle, RecordOffset(day));
    CheckIo(kCheckCreatePosition);
    ErrorNumber = WriteFileBytes(handle, &TheDayRecord, DayRecordSize);
    CheckIo(kCheckCreateWrite);
    if (day % kRecordsPerHold == kRecordsPerHold - 1 || day == DaysPerFile - 1) {
      ReleaseEndingSignals();
    }
  }
  ErrorNumber = FlushFile(handle);
  CheckIo(kCheckCreateFlush);
  // A new directory entry, or a journal's removal, must reach the disk too.
  ErrorNumber = FlushDirectoryOf(TheDayBookFile.name);
  CheckIo(kCheckCreateDirectory);
  ErrorNumber = CloseFile(handle);
  CheckIo(kCheckCreateClose);
  EndRun(0);
}

void OpenDayBookFile(FileAccess access, FileLock lock, const BookOpening& opening) {
  if (!OpenAndLock(access, lock, opening)) {
    opening.report_failure(open_failure);
    EndRun(1);  // a report ends the run itself
  }
}

void ReadDayRecordInto(int16_t day_index, DayRecord* record) {
  ErrorNumber = PositionFile(TheDayBookFile.handle, RecordOffset(day_index));
  CheckIo(kCheckReadPosition);
  ErrorNumber = ReadFileBytes(TheDayBookFile.handle, record, DayRecordSize);
  CheckIo(kCheckRead);
  if (reads_see_journal) OldRecordFromJournal(day_index, record);
}

void ReadAllDayRecords(DayRecord* records) {
  ErrorNumber = PositionFile(TheDayBookFile.handle, 0);
  CheckIo(kCheckReadPosition);
  ErrorNumber = ReadFileBytes(TheDayBookFile.handle, records, static_cast<int>(DayBookFileSize));
  CheckIo(kCheckRead);
  if (!reads_see_journal) return;
  for (int16_t day = 0; day < DaysPerFile; ++day) OldRecordFromJournal(day, &records[day]);
}

void ReadDayRecord(int16_t day_index) {
  ReadDayRecordInto(day_index, &TheDayRecord);
  if (open_access == FileAccess::kReadWrite) record_as_read = TheDayRecord;
}

void WriteDayRecord(int16_t day_index) {
  WriteDayRecords(&TheDayRecord, &record_as_read, &day_index, 1);
}

void WriteDayRecords(const DayRecord* records, const DayRecord* old_records,
                     const int16_t* day_indexes, int count) {
  WriteRecordsAsOneChange(TheDayBookFile.handle, records, old_records, day_indexes, count);
}

void CloseDayBookFile(CheckPlace place) {
  ErrorNumber = CloseFile(TheDayBookFile.handle);
  CheckIo(place);
}
