// The rollback journal that makes every change of the book all or nothing. Before a record is
// overwritten, its old and new contents go to a journal file beside the book, flushed to the disk
// with its name; then the records are written and flushed; then the journal's content is destroyed
// through the descriptor that wrote it, and its name removed. The book's own format never changes:
// the journal exists only while a change is under way.
//
// Invariants:
// 1. A journal is durable, under its name, before the first byte of the book changes.
// 2. A change is finished once the book's records are durable; from then on no copy of its
//    journal can be applied, under any name: every day holds its new record, and the journal
//    that wrote it is emptied through its own descriptor.
// 3. A run that finds a journal acts on it only under the book's exclusive lock; a run that holds
//    less, or must never repair, only reads through it.
// 4. Nothing that could not be the book's own journal is ever applied, followed, emptied or
//    removed.
// 5. Where a directory keeps a member from removing another member's journal (a sticky one), the
//    emptied file is used again by the next change, so that a crash of anyone's never leaves the
//    others without a journal.
//
// What a later run finds under the journal's name, and what it leads to:
//
//   found                                          | JournalFound | what follows
//   -----------------------------------------------|--------------|---------------------------
//   nothing                                        | kNone        | nothing
//   an empty file (an emptied journal)             | kIncomplete  | removed; another member's,
//                                                  |              | which a sticky directory
//                                                  |              | keeps, is used again (inv. 5)
//   ours, not whole (length, magic, checksum)      | kIncomplete  | removed: never durable, so
//                                                  |              | the book was never touched
//   whole; each day old, new or torn at 512-byte   | kHot         | old records put back, then
//   sectors, not all new                           |              | destroyed; read through
//                                                  |              | where it may not be (inv. 3)
//   whole; every day the whole new record          | kFinished    | book kept, journal removed
//   whole; a day none of those, or the book's      | kObsolete    | removed: the book was
//   length another                                 |              | replaced since
//   ours, but this run may not read it             | kUnreadable  | a change cannot go on
//   not the book's own: another user's who could   | kKept        | left alone (inv. 4); a
//   not write the book, a link, a file with other  |              | change goes without its
//   names, the book itself, a FIFO, a directory    |              | journal, after the notice
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "services/run_end.h"
#include "store/day_record.h"

// The bytes of a journal as the run writes or reads it, up to a whole book's days (about 940 KB:
// too large for the stack, and no heap is used): storage that the top of the run owns, once, and
// hands to the open. Any run may find a journal of a whole book beside it, left by a companion
// command, and must read all of it to check it and roll it back: every run's workspace has room
// for the largest.
constexpr int kJournalHeaderSize = 24;
constexpr int kJournalEntrySize = 4 + 2 * DayRecordSize;
constexpr int kJournalTrailerSize = 4;
constexpr int kMaxJournalSize =
    kJournalHeaderSize + DaysPerFile * kJournalEntrySize + kJournalTrailerSize;
struct JournalWorkspace {
  uint8_t bytes[kMaxJournalSize];
};

// The journal of one open book: its names, the file last found or written under its name, the
// bytes last read or written, and why it could not be read. A function that examines or writes
// the journal takes it.
struct Journal {
  // The book's real name (a symbolic link followed), and beside it the journal's (the book's name
  // with the extension .JNL, as KALVET.JNL for KALVET.DAT) and the name under which the creation
  // writes the new book before it takes the old one's place (.NEW, as KALVET.NEW). A book whose
  // real name has the extension already has it added, so that neither is ever the book's own. Any
  // of them is empty where the name is too long.
  char real_book_name[4096];
  char name[4096];
  char new_book_name[4096];
  // The file last read or written under the journal's name.
  FileStatus status;
  // The journal of the change under way, open from its writing to its destruction.
  FileHandle file;
  // The bytes of the journal last read or written, in the caller's workspace; size 0 for none.
  JournalWorkspace* workspace;
  int size;
  // Why the journal could not be read (kUnreadable).
  uint16_t error;
};

// Names the journal of the book, its bytes to be kept in the workspace given; nothing is opened
// or read.
void NameJournal(const char* book_name, JournalWorkspace* workspace, Journal* journal);

// What lies beside the book.
enum class JournalFound {
  kNone,        // no journal: the common case
  kIncomplete,  // ours, but not whole: never durable, so the book was never touched: removable
  kObsolete,    // ours and whole, but the book no longer holds its days (replaced): removable
  kFinished,    // ours and whole, every day of it the new record: its change is done: removable
  kKept,        // another user's file, a link, a hard link, a FIFO, a directory: left alone
  kUnreadable,  // ours, but this run may not read it: it may be a hot journal of this book
  kHot,         // a whole journal of this book: its change may be half done
};
// A run that will change the book asks why a journal cannot be opened (kUnreadable, with its
// error number in journal.error); for any other a journal that cannot be opened is none, since it
// could not be applied either.
JournalFound ExamineJournal(Journal& journal, FileHandle book, bool will_change);

// Whether a file beside the book could have been made by someone who may write the book: root,
// the book's owner, a member of the book's group where the book is group-writable (as the
// system's group database says: a set-group-ID directory gives its group to anyone's files, and
// where membership cannot be known the file is not trusted), anyone where the book is
// world-writable.
bool CouldHaveWrittenBook(const FileStatus& file, const FileStatus& book);

// For a hot journal: puts the old records back into the book, flushes them, and removes the
// journal. The book must be open for writing under the exclusive lock. Every step is checked and
// ends the run on failure with the ending given, leaving the journal for the next run.
void RollBackJournal(Journal& journal, FileHandle book, IoFailureEnding ending);

// For a hot journal that cannot be rolled back (a book that may only be read), so that the reads
// of the run see the records as they were before the change: the old record of a day, if the
// journal, as examined, holds it.
bool OldRecordFromJournal(const Journal& journal, int16_t day_index, DayRecord* record);

// Removes the journal examined. Where the directory does not allow it (a sticky directory,
// the journal another member's), the same file is emptied instead, so that it can never be
// applied again; the error number of the removal when neither can be done.
uint16_t DiscardJournal(Journal& journal);

// A notice of the caller's, shown with its context.
struct BookNotice {
  void (*show)(const void* context);  // none where it is null
  const void* context;
};

// Writes the records as one change: journal, records, flush, journal destroyed and removed. On a
// failure the old records are put back at once where that can be done (else the journal stays for
// the next run), and the failure ends the run with the ending given (through CheckIo) at the place
// of the step that failed.
// Where the journal cannot be made (a directory that may not be written, a full disk, its name held
// by something that is not applied) the records are written in place, as they always were, after
// no_journal_notice (none where its show is null), with the same put-back on a failure. Returns
// once the change is on the disk: a failure after that (the journal's removal) does not undo it and
// is not reported. old_records are the records as the book holds them, as they were read under the
// lock; the caller passes a change (WriteDayRecords writes nothing for records written back as they
// were, a declined delete).
void WriteRecordsAsOneChange(Journal& journal, FileHandle book, BookNotice no_journal_notice,
                             IoFailureEnding ending, const DayRecord* records,
                             const DayRecord* old_records, const int16_t* day_indexes, int count);

// Removes a journal of this book (or empties it, as DiscardJournal does), or one that cannot be
// read, before the creation replaces the whole book; the error number of a removal that fails. A
// hot one is rolled back first where asked (the old book must stay whole until the new one takes
// its place), checked as RollBackJournal is.
uint16_t RemoveJournalOfBook(Journal& journal, FileHandle book, bool roll_back_hot,
                             IoFailureEnding ending);
