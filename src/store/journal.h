// The rollback journal that makes every change of the book all or nothing. Before a record is
// overwritten, its old and new contents go to a journal file beside the book, flushed to the disk
// with its name; then the records are written and flushed; then the journal's content is destroyed
// through the descriptor that wrote it, and its name removed. The book's own format never changes:
// the journal exists only while a change is under way.
//
// The states of the file under the journal's name, as a later run finds it:
// - none, or empty: no change under way;
// - not whole (its length, magic or checksum disagree): never durable, so the book was never
//   touched under it: removed;
// - whole, and each of its days in the book the old record, the new one or a mix of the two at
//   512-byte sectors, not all of them new: hot, a change that may be half done: its old records
//   are put back, then it is destroyed;
// - whole, and every one of its days the whole new record: finished (its end did not reach the
//   disk, or it was copied aside and back): the book is kept, the journal removed;
// - whole, but a day is none of those: obsolete (the book replaced since): removed;
// - anything that could not be the book's own (another user's who could not have written the
//   book, a link, a file with other names, the book itself, a FIFO, a directory): kept, never
//   applied, followed, emptied or removed; a change then goes without its journal, saying so.
// Invariants: a journal is durable, under its name, before the first byte of the book changes; a
// change is finished once the book's records are durable, and from then on no copy of its
// journal can be applied, under any name, because every day holds its new record and the journal
// that wrote it is emptied; a run that finds a journal acts on it under the book's exclusive lock.
// Where a directory keeps a member from removing another member's journal (a sticky one), the
// emptied file is used again by the next change, so that a crash of anyone's never leaves the
// others without a journal.
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "store/day_record.h"

// The journal's name: beside the book's real file (a symbolic link followed), the book's name with
// the extension .JNL, as KALVET.JNL for KALVET.DAT; a book whose real name has that extension
// already has it added, so that the journal's name is never the book's own.
void NameJournal(const char* book_name);

// Named with it: the book's real name, and beside it the name under which the creation writes the
// new book before it takes the old one's place: the extension .NEW, as KALVET.NEW, never the
// book's own either. Either is empty where the name is too long.
const char* RealBookName();
const char* NewBookName();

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
// error number in JournalError); for any other a journal that cannot be opened is none, since it
// could not be applied either.
JournalFound ExamineJournal(FileHandle book, bool will_change);
uint16_t JournalError();

// Whether a file beside the book could have been made by someone who may write the book: root,
// the book's owner, a member of the book's group where the book is group-writable (as the
// system's group database says: a set-group-ID directory gives its group to anyone's files, and
// where membership cannot be known the file is not trusted), anyone where the book is
// world-writable.
bool CouldHaveWrittenBook(const FileStatus& file, const FileStatus& book);

// For a hot journal: puts the old records back into the book, flushes them, and removes the
// journal. The book must be open for writing under the exclusive lock. Every step is checked and
// ends the run on failure, leaving the journal for the next run.
void RollBackJournal(FileHandle book);

// For a hot journal that cannot be rolled back (a book that may only be read), so that the reads
// of the run see the records as they were before the change: the old record of a day, if the
// journal holds it.
bool OldRecordFromJournal(int16_t day_index, DayRecord* record);

// Removes the journal last examined. Where the directory does not allow it (a sticky directory,
// the journal another member's), the same file is emptied instead, so that it can never be
// applied again; the error number of the removal when neither can be done.
uint16_t DiscardJournal();

// Shown once, just before records are written without their journal; none until one is given.
void SetNoJournalNotice(void (*notice)());
void ShowNoJournalNotice();

// Writes the records as one change: journal, records, flush, journal destroyed and removed. On a
// failure the old records are put back at once where that can be done (else the journal stays for
// the next run), and the failure ends the run through CheckIo at the place of the step that failed.
// Where the journal cannot be made (a directory that may not be written, a full disk, its name held
// by something that is not applied) the records are written in place, as they always were, after
// the notice, with the same put-back on a failure. Records written back as they were (a declined
// delete) are not written at all. Returns once the change is on the disk: a failure after that
// (the journal's removal) does not undo it and is not reported.
// old_records are the records as the book holds them, as they were read under the lock.
void WriteRecordsAsOneChange(FileHandle book, const DayRecord* records,
                             const DayRecord* old_records, const int16_t* day_indexes, int count);

// Removes a journal of this book (or empties it, as DiscardJournal does), or one that cannot be
// read, before the creation replaces the whole book; the error number of a removal that fails. A
// hot one is rolled back first where asked (the old book must stay whole until the new one takes
// its place), checked as RollBackJournal is.
uint16_t RemoveJournalOfBook(FileHandle book, bool roll_back_hot);
