#include "store/day_book_file.h"

#include <cstring>

#include "platform/terminal.h"
#include "platform/users.h"
#include "services/numbers.h"
#include "store/check_places.h"
#include "store/journal.h"

namespace {

// How often a run opens a book again that was replaced while it waited for its lock.
constexpr int kMaxReopenings = 16;

// Whether the name still leads to the file held; where it cannot be told, it is taken as so.
bool StillTheBook(const char* name, FileHandle handle) {
  bool leads = true;
  return NameLeadsTo(name, handle, &leads) != 0 || leads;
}

// The lock wait is the one file operation that the break key may end; nothing has changed yet.
uint16_t UnlessBreak(uint16_t result) {
  if (result == kBreakWhileLocking) ApplyBreakRule();
  return result;
}

// Takes the lock, after the notice and a wait when another run holds it; whether it was waited
// for.
uint16_t LockAfterNotice(FileHandle handle, FileLock lock, const DayBookOpening& opening,
                         bool* waited) {
  uint16_t locked = UnlessBreak(TakeFileLock(handle, lock, false));
  *waited = locked == kLockBusy;
  if (locked == kLockBusy) {
    opening.waiting_notice(opening.context);
    // What the console holds is on the screen before the wait.
    ReleaseConsole();
    locked = UnlessBreak(TakeFileLock(handle, lock, true));
  }
  return locked;
}

// Removes what a creation ended before its new book took the old one's place left under the new
// book's name: a plain file of someone who could have written the book. Run under the book's lock,
// which the creation holds while that file is there.
bool RemoveLeftoverNewBook(const Journal& journal, FileHandle book_file) {
  // Opened without following a link and looked at through the descriptor, so that a link put
  // under the name is never taken for the file.
  FileHandle file = -1;
  if (journal.new_book_name[0] == '\0' ||
      !OpenIfThereUnfollowed(journal.new_book_name, FileAccess::kReadOnly, &file)) {
    return false;
  }
  FileStatus left;
  FileStatus book;
  const bool known = StatusOfFile(file, &left) == 0 && StatusOfFile(book_file, &book) == 0;
  CloseFile(file);
  if (!known || !left.regular || left.links != 1) return false;
  if (SameFile(left, book)) return false;
  return (left.owner == RunningUser() || CouldHaveWrittenBook(left, book)) &&
         RemoveFile(journal.new_book_name) == 0;
}

// Opens the book with the access and lock given and waits for the lock, after the notice when
// another run holds it; the error number of a failure, nothing then open.
uint16_t Reopen(DayBook& book, FileAccess access, FileLock lock) {
  FileHandle handle = -1;
  for (int opening_count = 1;; ++opening_count) {
    uint16_t failure = OpenExistingFile(book.opening.name, access, &handle);
    if (failure != 0) return failure;
    bool waited = false;
    failure = LockAfterNotice(handle, lock, book.opening, &waited);
    if (failure != 0) {
      CloseFile(handle);
      return failure;
    }
    // A book renamed over the one locked while the run waited: the new one is the book. A run
    // that only reads and did not wait reads the book as it was a moment before, as it would
    // have had it started then.
    const bool look = access == FileAccess::kReadWrite || waited;
    if (!look || StillTheBook(book.opening.name, handle) || opening_count == kMaxReopenings) {
      break;
    }
    CloseFile(handle);
  }
  book.handle = handle;
  book.access = access;
  book.lock = lock;
  return 0;
}

// Whether a hot journal lies beside the book. One of ours that is not whole is removed: its book
// was never touched; so is one whose days the book no longer holds, which would otherwise stand
// in the way of every later change's own journal. A run that will change the book cannot go on
// beside a journal it may not read, which could be rolled back over its change later.
bool HotJournal(DayBook& book) {
  const bool never_repair = book.opening.never_repair;
  const bool will_change = book.access == FileAccess::kReadWrite && !never_repair;
  const JournalFound found = ExamineJournal(book.journal, book.handle, will_change);
  const bool removable = found == JournalFound::kIncomplete || found == JournalFound::kObsolete ||
                         found == JournalFound::kFinished;
  if (removable && !never_repair) DiscardJournal(book.journal);
  if (found == JournalFound::kUnreadable) {
    CheckIo(book.journal.error, kCheckJournalUnreadable, book.opening.io_failure_ending);
  }
  return found == JournalFound::kHot;
}

// With the lock taken, before anything is read: what an interrupted change left is repaired. The
// repair needs the book open for writing under the exclusive lock; a run that holds less opens it
// so, and where the book may only be read (or must not be changed), its reads see the records as
// they were before. The error number of a failure to open it again, nothing then open.
uint16_t Recover(DayBook& book) {
  NameJournal(book.opening.name, book.opening.journal_workspace, &book.journal);
  if (!book.opening.never_repair) RemoveLeftoverNewBook(book.journal, book.handle);
  if (!HotJournal(book)) return 0;
  if (book.opening.never_repair) {
    book.reads_see_journal = true;
    return 0;
  }
  if (book.access != FileAccess::kReadWrite || book.lock != FileLock::kExclusive) {
    const FileAccess access = book.access;
    const FileLock lock = book.lock;
    CloseFile(book.handle);
    if (Reopen(book, FileAccess::kReadWrite, FileLock::kExclusive) != 0) {
      const uint16_t failure = Reopen(book, access, lock);
      if (failure != 0) return failure;
      book.reads_see_journal = HotJournal(book);
      return 0;
    }
    // Looked at again under the new lock: another run may have repaired it meanwhile.
    if (!HotJournal(book)) return 0;
  }
  // The repair writes and flushes the book: what the console holds is shown before it.
  ReleaseConsole();
  RollBackJournal(book.journal, book.handle, book.opening.io_failure_ending);
  return 0;
}

// Opens the existing file and takes the lock, after the notice and a wait when another run holds
// it, then repairs; a failure, whatever the cause, ends the run with the opening's report.
void OpenAndLock(DayBook& book, FileAccess access, FileLock lock) {
  uint16_t failure = Reopen(book, access, lock);
  if (failure == 0) failure = Recover(book);
  if (failure != 0) {
    book.opening.report_failure(book.opening.context, failure);
    EndRun(1);  // a report ends the run itself
  }
}

// Whether the book, read afresh, holds the records given for each of the days.
bool BookHolds(const DayBook& book, const DayRecord* records, const int16_t* day_indexes,
               int count) {
  for (int i = 0; i < count; ++i) {
    DayRecord held;
    ReadDayRecord(book, day_indexes[i], &held);
    if (memcmp(&held, &records[i], DayRecordSize) != 0) return false;
  }
  return true;
}

// The book renamed over the one the run holds: the new one opened and locked as the run opened
// its book, and repaired. The change goes to it only where it holds the same old records, which
// the change was worked out from; where it holds the new ones already, the change is there.
enum class Replaced { kSame, kOld, kNew };
Replaced FollowReplacedBook(DayBook& book, const DayRecord* records, const DayRecord* old_records,
                            const int16_t* day_indexes, int count) {
  if (StillTheBook(book.opening.name, book.handle)) return Replaced::kSame;
  CloseFile(book.handle);
  book.reads_see_journal = false;
  OpenAndLock(book, book.access, book.lock);
  if (BookHolds(book, old_records, day_indexes, count)) return Replaced::kOld;
  if (BookHolds(book, records, day_indexes, count)) return Replaced::kNew;
  book.opening.report_replaced(book.opening.context);
  EndRun(1);  // a report ends the run itself
}

}  // namespace

namespace {

// The new book is written a few large blocks at a time: 366 records are 6 blocks of 61. Speed: a
// write a record would cost the create 11% more.
constexpr int kRecordsPerBlock = 61;
static_assert(DaysPerFile % kRecordsPerBlock == 0);

// An empty record as the creation writes it: every slot 00 00 00 3C and 60 spaces.
void FillEmptyRecord(DayRecord& record) {
  const Text blank = BlankText(SlotTextBytes);
  for (EntrySlot& slot : record.slots) {
    slot.category = kEmptySlot;
    SetSlotYear(slot, 0);
    slot.text_length = blank.length;
    for (int i = 0; i < SlotTextBytes; ++i) slot.text[i] = blank.bytes[i];
  }
}

// Writes the empty records of the whole book at the file's position; the error number and the
// place of a failure.
uint16_t WriteEmptyBook(FileHandle handle, CheckPlace* place) {
  // In static storage: too large for the stack, and no heap is asked for.
  static DayRecord empty_block[kRecordsPerBlock];
  FillEmptyRecord(empty_block[0]);
  for (int i = 1; i < kRecordsPerBlock; ++i) empty_block[i] = empty_block[0];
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
bool MakeNewBookFile(const Journal& journal, FileHandle old_book, const FileStatus& book,
                     FileHandle* handle) {
  const char* name = journal.new_book_name;
  if (name[0] == '\0') return false;
  if (CreateNewFile(name, book.permissions, handle) != 0) {
    // Another creation's, ended before its book took the old one's place.
    if (!RemoveLeftoverNewBook(journal, old_book) ||
        CreateNewFile(name, book.permissions, handle) != 0) {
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
void ReplaceWithNewBook(const Journal& journal, FileHandle old_book, FileHandle new_book,
                        IoFailureEnding ending) {
  constexpr uint16_t kAccessDenied = 5;
  HoldEndingSignals();
  CheckPlace place = 0;
  uint16_t error = WriteEmptyBook(new_book, &place);
  if (error == 0) {
    error = RenameFile(journal.new_book_name, journal.real_book_name, &old_book);
    place = kCheckCreateReplace;
  }
  if (error != 0) {
    CloseFile(new_book);
    RemoveFile(journal.new_book_name);
  }
  if (error == kAccessDenied && place == kCheckCreateReplace && old_book != -1) {
    ReleaseEndingSignals();
    return;
  }
  CheckIo(error, place, ending);
  CheckIo(FlushDirectoryOf(journal.real_book_name), kCheckCreateDirectory, ending);
  // The new book is on the disk: a close that fails cannot undo it.
  CloseFile(new_book);
  if (old_book != -1) CloseFile(old_book);
  ReleaseEndingSignals();
  EndRun(0);
}

// The old way, where the folder may not be written: the old book cut and written again in place,
// after the notice. A device (no plain file) is written as it always was.
[[noreturn]] void WriteNewBookInPlace(const DayBookOpening& opening, FileHandle handle,
                                      bool regular) {
  if (regular && opening.no_journal_notice != nullptr) opening.no_journal_notice(opening.context);
  const IoFailureEnding ending = opening.io_failure_ending;
  CheckIo(TruncateFile(handle), kCheckCreateTruncate, ending);
  HoldEndingSignals();
  CheckPlace place = 0;
  const uint16_t error = WriteEmptyBook(handle, &place);
  CheckIo(error, place, ending);
  // A journal's removal must reach the disk too.
  CheckIo(FlushDirectoryOf(opening.name), kCheckCreateDirectory, ending);
  ReleaseEndingSignals();
  CloseFile(handle);
  EndRun(0);
}

}  // namespace

void CreateDayBook(const DayBookOpening& opening) {
  const IoFailureEnding ending = opening.io_failure_ending;
  // The kernel's rule for links in shared sticky directories, whether or not the system keeps it.
  CheckIo(FollowableLinks(opening.name), kCheckCreateOpen, ending);
  FileHandle handle = -1;
  for (int opening_count = 1;; ++opening_count) {
    CheckIo(OpenOrCreateFile(opening.name, &handle), kCheckCreateOpen, ending);
    // The lock comes before anything changes, so a run that holds the file never sees it cut.
    bool waited = false;
    CheckIo(LockAfterNotice(handle, FileLock::kExclusive, opening, &waited), kCheckCreateLock,
            ending);
    if (StillTheBook(opening.name, handle) || opening_count == kMaxReopenings) break;
    CloseFile(handle);
  }
  // The name is looked at again under the lock: a link put there since the first look.
  CheckIo(FollowableLinks(opening.name), kCheckCreateOpen, ending);
  Journal journal;
  NameJournal(opening.name, opening.journal_workspace, &journal);
  FileStatus book;
  CheckIo(StatusOfFile(handle, &book), kCheckCreateOpen, ending);
  FileHandle new_book = -1;
  if (book.regular && journal.real_book_name[0] != '\0' &&
      MakeNewBookFile(journal, handle, book, &new_book)) {
    // A journal of the old book must not be rolled back over the new one; a hot one is rolled
    // back first, so that the old book is whole should the run end before the new one is there.
    const uint16_t error = RemoveJournalOfBook(journal, handle, true, ending);
    if (error != 0) {
      CloseFile(new_book);
      RemoveFile(journal.new_book_name);
    }
    CheckIo(error, kCheckCreateJournal, ending);
    ReplaceWithNewBook(journal, handle, new_book, ending);
  }
  CheckIo(RemoveJournalOfBook(journal, handle, false, ending), kCheckCreateJournal, ending);
  WriteNewBookInPlace(opening, handle, book.regular);
}

DayBook OpenDayBook(const DayBookOpening& opening) {
  // The journal is named and cleared once the lock is taken, before anything is read.
  DayBook book;
  book.opening = opening;
  book.handle = -1;
  book.reads_see_journal = false;
  book.changed_on_disk = false;
  OpenAndLock(book, opening.access, opening.lock);
  return book;
}

void ReadDayRecord(const DayBook& book, int16_t day_index, DayRecord* record) {
  CheckIo(PositionFile(book.handle, RecordOffset(day_index)), kCheckReadPosition,
          book.opening.io_failure_ending);
  CheckIo(ReadFileBytes(book.handle, record, DayRecordSize), kCheckRead,
          book.opening.io_failure_ending);
  if (book.reads_see_journal) OldRecordFromJournal(book.journal, day_index, record);
}

void ReadAllDayRecords(const DayBook& book, DayRecord* records) {
  CheckIo(PositionFile(book.handle, 0), kCheckReadPosition, book.opening.io_failure_ending);
  CheckIo(ReadFileBytes(book.handle, records, static_cast<int>(DayBookFileSize)), kCheckRead,
          book.opening.io_failure_ending);
  if (!book.reads_see_journal) return;
  for (int16_t day = 0; day < DaysPerFile; ++day) {
    OldRecordFromJournal(book.journal, day, &records[day]);
  }
}

void WriteDayRecords(DayBook& book, const DayRecord* records, const DayRecord* old_records,
                     const int16_t* day_indexes, int count) {
  if (memcmp(records, old_records, static_cast<size_t>(count) * sizeof(DayRecord)) == 0) return;
  // The name is looked at again once the change is on the disk: a book renamed over it during the
  // write would otherwise go without the change.
  for (int round = 0; round < kMaxReopenings; ++round) {
    if (FollowReplacedBook(book, records, old_records, day_indexes, count) == Replaced::kNew) break;
    WriteRecordsAsOneChange(
        book.journal, book.handle, {book.opening.no_journal_notice, book.opening.context},
        book.opening.io_failure_ending, records, old_records, day_indexes, count);
    book.changed_on_disk = true;
    if (StillTheBook(book.opening.name, book.handle)) break;
  }
}

uint16_t CloseDayBook(DayBook& book, CheckPlace place) {
  const uint16_t error = CloseFile(book.handle);
  book.handle = -1;
  if (error != 0 && book.changed_on_disk) return error;
  CheckIo(error, place, book.opening.io_failure_ending);
  return 0;
}
