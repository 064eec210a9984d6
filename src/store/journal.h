// The rollback journal that makes every change of the book all or nothing. Before a record is
// overwritten, its old and new contents go to a journal file beside the book, flushed to the disk;
// the journal is removed once the book holds the new records on the disk, and the change is
// complete when that removal is on the disk too. A run that ends in between, however it ends,
// leaves the journal, and the next run that opens the book puts the old records back before it
// reads anything. The book's own format never changes: the journal exists only while a change is
// under way.
//
// A journal is applied only when it can only be the book's own: a plain file (a link is never
// followed), whole, owned by someone who could have written the book, and with each of its days in
// the book still the old record, the new one or a mix of the two at 512-byte sectors of the file.
// One of ours that is not whole (never durable, so the book was never touched under it) or whose
// days the book no longer holds (a book replaced since) is removed; anything else under the name is
// left alone, and changes are then written in place, with a notice.
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "store/day_record.h"

// The journal's name: beside the book's real file (a symbolic link followed), the book's name with
// the extension .JNL, as KALVET.JNL for KALVET.DAT.
void NameJournal(const char* book_name);

// What lies beside the book.
enum class JournalFound {
  kNone,        // no journal: the common case
  kIncomplete,  // ours, but not whole: never durable, so the book was never touched: removable
  kObsolete,    // ours and whole, but the book no longer holds its days (replaced): removable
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
// the book's owner, a member of the book's group where the book is group-writable (the journal
// takes the book's group when made), anyone where the book is world-writable.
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

// Writes the records as one change: journal, records, flush, journal removed. On a failure the old
// records are put back at once where that can be done (else the journal stays for the next run),
// and the failure ends the run through CheckIo at the place of the step that failed. Where the
// journal cannot be made (a directory that may not be written, a full disk, its name held by
// something that is not applied) the records are written in place, as they always were, after the
// notice, with the same put-back on a failure. Records written back as they were (a declined
// delete) need no journal and no notice.
// old_records are the records as the book holds them, as they were read under the lock.
void WriteRecordsAsOneChange(FileHandle book, const DayRecord* records,
                             const DayRecord* old_records, const int16_t* day_indexes, int count);

// Removes a journal of this book (or empties it, as DiscardJournal does), or one that cannot be
// read, before the creation replaces the whole book; the error number of a removal that fails.
uint16_t RemoveJournalOfBook(FileHandle book);
