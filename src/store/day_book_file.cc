#include "store/day_book_file.h"

#include <cstring>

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
constexpr CheckPlace kCheckReadPosition = 0x0230;
constexpr CheckPlace kCheckRead = 0x0234;
constexpr CheckPlace kCheckCreateDirectory = 0x0224;
constexpr CheckPlace kCheckCreateReplace = 0x0228;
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

// The opening of the run, for a book opened again; whether a change reached the disk.
const BookOpening* run_opening = nullptr;
bool changed_on_disk = false;

// How often a run opens a book again that was replaced while it waited for its lock.
constexpr int kMaxReopenings = 16;

// Whether the name still leads to the file held; where it cannot be told, it is taken as so.
bool StillTheBook(FileHandle handle) {
  bool leads = true;
  return NameLeadsTo(TheDayBookFile.name, handle, &leads) != 0 || leads;
}

// The lock wait is the one file operation that the break key may end; nothing has changed yet.
uint16_t UnlessBreak(uint16_t result) {
  if (result == kBreakWhileLocking) ApplyBreakRule();
  return result;
}

// Takes the lock, after the notice and a wait when another run holds it.
// Whether the last lock was waited for.
bool lock_waited = false;

uint16_t LockAfterNotice(FileHandle handle, FileLock lock, void (*notice)()) {
  uint16_t locked = UnlessBreak(TakeFileLock(handle, lock, false));
  lock_waited = locked == kLockBusy;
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

// Removes what a creation ended before its new book took the old one's place left under the new
// book's name: a plain file of someone who could have written the book. Run under the book's lock,
// which the creation holds while that file is there.
bool RemoveLeftoverNewBook() {
  // The look that most runs make in vain costs an open that fails, the call they make anyway.
  FileHandle file = -1;
  if (NewBookName()[0] == '\0' ||
      !OpenIfThereUnfollowed(NewBookName(), FileAccess::kReadOnly, &file)) {
    return false;
  }
  FileStatus left;
  FileStatus book;
  const bool known =
      StatusOfFile(file, &left) == 0 && StatusOfFile(TheDayBookFile.handle, &book) == 0;
  CloseFile(file);
  if (!known || !left.regular || left.links != 1) return false;
  if (left.device == book.device && left.inode == book.inode) return false;
  return (left.owner == RunningUser() || CouldHaveWrittenBook(left, book)) &&
         RemoveFile(NewBookName()) == 0;
}

// Opens the book and waits for the lock, after the notice when another run holds it; false
// on a failure, nothing then open.
bool Reopen(FileAccess access, FileLock lock, const BookOpening& opening) {
  FileHandle handle = -1;
  for (int opening_count = 1;; ++opening_count) {
    open_failure = OpenExistingFile(TheDayBookFile.name, access, &handle);
    if (open_failure != 0) return false;
    open_failure = LockAfterNotice(handle, lock, opening.waiting_notice);
    if (open_failure != 0) {
      CloseFile(handle);
      return false;
    }
    // A book renamed over the one locked while the run waited: the new one is the book. A run
    // that only reads and did not wait reads the book as it was a moment before, as it would
    // have had it started then.
    const bool look = access == FileAccess::kReadWrite || lock_waited;
    if (!look || StillTheBook(handle) || opening_count == kMaxReopenings) break;
    CloseFile(handle);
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
  const bool removable = found == JournalFound::kIncomplete || found == JournalFound::kObsolete ||
                         found == JournalFound::kFinished;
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
  if (!never_repair) RemoveLeftoverNewBook();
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
  run_opening = &opening;
  return Reopen(access, lock, opening) && Recover(opening);
}

// Whether the book, read afresh, holds the records given for each of the days.
bool BookHolds(const DayRecord* records, const int16_t* day_indexes, int count) {
  for (int i = 0; i < count; ++i) {
    DayRecord held;
    ReadDayRecordInto(day_indexes[i], &held);
    if (memcmp(&held, &records[i], DayRecordSize) != 0) return false;
  }
  return true;
}

// The book renamed over the one the run holds: the new one opened and locked as the run opened
// its book, and repaired. The change goes to it only where it holds the same old records, which
// the change was worked out from; where it holds the new ones already, the change is there.
enum class Replaced { kSame, kOld, kNew };
Replaced FollowReplacedBook(const DayRecord* records, const DayRecord* old_records,
                            const int16_t* day_indexes, int count) {
  if (StillTheBook(TheDayBookFile.handle)) return Replaced::kSame;
  CloseFile(TheDayBookFile.handle);
  if (!OpenAndLock(open_access, open_lock, *run_opening)) {
    run_opening->report_failure(open_failure);
    EndRun(1);
  }
  if (BookHolds(old_records, day_indexes, count)) return Replaced::kOld;
  if (BookHolds(records, day_indexes, count)) return Replaced::kNew;
  run_opening->report_replaced();
  EndRun(1);  // a report ends the run itself
}

}  // namespace

void BindDayBookFile(const char* name) {
  TheDayBookFile.name = name;
}

void NeverRepairDayBook() {
  never_repair = true;
}

namespace {

// The new book is written a few large blocks at a time: 366 records are 6 blocks of 61.
constexpr int kRecordsPerBlock = 61;
static_assert(DaysPerFile % kRecordsPerBlock == 0);
DayRecord empty_block[kRecordsPerBlock];

// Writes the empty records of the whole book at the file's position; the error number and the
// place of a failure.
uint16_t WriteEmptyBook(FileHandle handle, CheckPlace* place) {
  for (DayRecord& record : empty_block) record = TheDayRecord;
  uint16_t error = PositionFile(handle, 0);
  *place = kCheckCreatePosition;
  for (int day = 0; day < DaysPerFile && error == 0; day += kRecordsPerBlock) {
    error = WriteFileBytes(handle, empty_block, static_cast<int>(sizeof empty_block));
    *place = kCheckCreateWrite;
  }
  if (error == 0) {
    error = FlushFile(handle);
    *place = kCheckCreateFlush;
  }
  return error;
}

// Makes the file under which the new book is written, with the old book's permissions, owner and
// group where the user may give them; false where the folder does not allow it.
bool MakeNewBookFile(const FileStatus& book, FileHandle* handle) {
  const char* name = NewBookName();
  if (name[0] == '\0') return false;
  if (CreateNewFile(name, book.permissions, handle) != 0) {
    // Another creation's, ended before its book took the old one's place.
    if (!RemoveLeftoverNewBook() || CreateNewFile(name, book.permissions, handle) != 0) {
      return false;
    }
  }
  FileStatus made;
  if (StatusOfFile(*handle, &made) == 0 && (made.owner != book.owner || made.group != book.group)) {
    GiveFileOwner(*handle, book.owner, book.group);
  }
  return true;
}

// The new book written whole beside the old, then renamed over its real file; the run ends on a
// failure, with nothing of the new book left. Returns, the old book still open and unchanged,
// where the old one may not be replaced (a sticky directory, the book another member's), so that
// it is written in place instead.
void ReplaceWithNewBook(FileHandle old_book, FileHandle new_book) {
  constexpr uint16_t kAccessDenied = 5;
  HoldEndingSignals();
  CheckPlace place = 0;
  uint16_t error = WriteEmptyBook(new_book, &place);
  if (error == 0) {
    error = RenameFile(NewBookName(), RealBookName(), &old_book);
    place = kCheckCreateReplace;
  }
  if (error != 0) {
    CloseFile(new_book);
    RemoveFile(NewBookName());
  }
  if (error == kAccessDenied && place == kCheckCreateReplace && old_book != -1) {
    ReleaseEndingSignals();
    return;
  }
  ErrorNumber = error;
  CheckIo(place);
  ErrorNumber = FlushDirectoryOf(RealBookName());
  CheckIo(kCheckCreateDirectory);
  // The new book is on the disk: a close that fails cannot undo it.
  CloseFile(new_book);
  if (old_book != -1) CloseFile(old_book);
  ReleaseEndingSignals();
  EndRun(0);
}

// The old way, where the folder may not be written: the old book cut and written again in place,
// after the notice. A device (no plain file) is written as it always was.
[[noreturn]] void WriteNewBookInPlace(FileHandle handle, bool regular) {
  if (regular) ShowNoJournalNotice();
  ErrorNumber = TruncateFile(handle);
  CheckIo(kCheckCreateTruncate);
  HoldEndingSignals();
  CheckPlace place = 0;
  ErrorNumber = WriteEmptyBook(handle, &place);
  CheckIo(place);
  // A journal's removal must reach the disk too.
  ErrorNumber = FlushDirectoryOf(TheDayBookFile.name);
  CheckIo(kCheckCreateDirectory);
  ReleaseEndingSignals();
  CloseFile(handle);
  EndRun(0);
}

}  // namespace

void CreateDayBookFile() {
  FillEmptyRecord();
  // The kernel's rule for links in shared sticky directories, whether or not the system keeps it.
  ErrorNumber = FollowableLinks(TheDayBookFile.name);
  CheckIo(kCheckCreateOpen);
  FileHandle handle = -1;
  for (int opening_count = 1;; ++opening_count) {
    ErrorNumber = OpenOrCreateFile(TheDayBookFile.name, &handle);
    CheckIo(kCheckCreateOpen);
    // The lock comes before anything changes, so a run that holds the file never sees it cut.
    ErrorNumber = LockAfterNotice(handle, FileLock::kExclusive, WaitingNotice);
    CheckIo(kCheckCreateLock);
    if (StillTheBook(handle) || opening_count == kMaxReopenings) break;
    CloseFile(handle);
  }
  // The name is looked at again under the lock: a link put there since the first look.
  ErrorNumber = FollowableLinks(TheDayBookFile.name);
  CheckIo(kCheckCreateOpen);
  TheDayBookFile.handle = handle;
  NameJournal(TheDayBookFile.name);
  FileStatus book;
  ErrorNumber = StatusOfFile(handle, &book);
  CheckIo(kCheckCreateOpen);
  FileHandle new_book = -1;
  if (book.regular && RealBookName()[0] != '\0' && MakeNewBookFile(book, &new_book)) {
    // A journal of the old book must not be rolled back over the new one; a hot one is rolled
    // back first, so that the old book is whole should the run end before the new one is there.
    ErrorNumber = RemoveJournalOfBook(handle, true);
    if (ErrorNumber != 0) {
      CloseFile(new_book);
      RemoveFile(NewBookName());
    }
    CheckIo(kCheckCreateJournal);
    ReplaceWithNewBook(handle, new_book);
  }
  ErrorNumber = RemoveJournalOfBook(handle, false);
  CheckIo(kCheckCreateJournal);
  WriteNewBookInPlace(handle, book.regular);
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
  if (memcmp(records, old_records, static_cast<size_t>(count) * sizeof(DayRecord)) == 0) return;
  // The name is looked at again once the change is on the disk: a book renamed over it during the
  // write would otherwise go without the change.
  for (int round = 0; round < kMaxReopenings; ++round) {
    if (FollowReplacedBook(records, old_records, day_indexes, count) == Replaced::kNew) break;
    WriteRecordsAsOneChange(TheDayBookFile.handle, records, old_records, day_indexes, count);
    changed_on_disk = true;
    if (StillTheBook(TheDayBookFile.handle)) break;
  }
}

bool CloseDayBookFile(CheckPlace place) {
  ErrorNumber = CloseFile(TheDayBookFile.handle);
  if (ErrorNumber != 0 && changed_on_disk) return false;
  CheckIo(place);
  return true;
}
