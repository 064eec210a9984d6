// The data file: 366 day records of 1280 bytes, no header; the record of a day at 1280 x DayIndex.
// The store works on the records its caller passes and says nothing itself: what it shows, how a
// failure is reported and where the journal is kept are the caller's, given in the opening.
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "services/run_end.h"
#include "store/day_record.h"
#include "store/journal.h"

// Everything an open needs. The notices and reports are the caller's: the store calls them and
// shows nothing itself.
struct DayBookOpening {
  // The book's name; DayBookFileName is the one in the current directory.
  const char* name;
  FileAccess access;
  FileLock lock;
  // For a run that must never change the book or what lies beside it (an export): a journal left
  // by a crash is neither rolled back nor removed, and the reads see the records as they were
  // before the interrupted change, as they do for a book that may only be read.
  bool never_repair;
  // Given to each of the notices and reports below: what the caller needs to say them (a
  // companion's: the book's name, which its messages name); may be null.
  const void* context;
  // Shown once before the run waits for the lock that another run holds.
  void (*waiting_notice)(const void* context);
  // Shown once, just before records are written without their journal; may be null.
  void (*no_journal_notice)(const void* context);
  // Reports a book that cannot be opened, whatever the cause, with the error number of the
  // failure; the report ends the run.
  void (*report_failure)(const void* context, uint16_t error_number);
  // The book was replaced under its name (a new file renamed over it) and the change cannot be
  // carried over to the new one: nothing was changed. The report ends the run.
  void (*report_replaced)(const void* context);
  // How a failed file operation on the book or its journal ends the run, with its own context
  // (kalvet's is kRuntimeErrorEnding); a book that cannot be opened is reported by
  // report_failure instead.
  IoFailureEnding io_failure_ending;
  // The journal's bytes while the run examines or writes it.
  JournalWorkspace* journal_workspace;
};

// The open book, from OpenDayBook to CloseDayBook.
struct DayBook {
  DayBookOpening opening;
  FileHandle handle;
  // How the book is open now: a repair may have opened it for writing under the exclusive lock.
  FileAccess access;
  FileLock lock;
  // The reads see the records of a hot journal that could not be rolled back.
  bool reads_see_journal;
  // A change reached the disk: a close that fails after it cannot undo it.
  bool changed_on_disk;
  Journal journal;
};

// The create command whole: an empty file of 366 records under the opening's name, flushed and
// closed; ends the run. When another run holds the file it shows the waiting notice and waits; a
// break during the wait ends the run by the break rule, nothing done. The new book is written
// whole under a temporary name beside the old one's real file, flushed, and put in its place in
// one step: whenever the run ends, the old book is as it was or the new one whole. Where the
// folder may not be written, it is written in place after the no-journal notice. A link that the
// kernel's rule for links in shared sticky directories refuses is never followed: access denied.
// Only the name and the notices of the opening are used.
[[noreturn]] void CreateDayBook(const DayBookOpening& opening);

// Opens the existing file and takes the lock, waiting for it after the notice while another run
// holds it; where the name no longer leads to the file locked (another renamed over it), the new
// one is opened and locked instead. What an interrupted change left is then repaired (or, where
// the book may only be read or must never be repaired, seen through). Returns only with the book
// open: a failure leaves nothing open and ends the run with the report. A break during the wait
// ends the run by the break rule, nothing done.
DayBook OpenDayBook(const DayBookOpening& opening);

// Reads the record of the day into the caller's record; every step is checked and ends the run on
// failure.
void ReadDayRecord(const DayBook& book, int16_t day_index, DayRecord* record);

// Reads the records of all the days, DaysPerFile of them, into the caller's records in one read,
// checked as ReadDayRecord is.
void ReadAllDayRecords(const DayBook& book, DayRecord* records);

// Writes records[i] as the record of day_indexes[i] for each of the count days, as one change, and
// flushes them to the disk; every step is checked and ends the run on failure. old_records[i] is
// the record of the day as it was read under the lock; records that equal them are not written.
// Where the book was replaced under its name meanwhile, the change goes to the new one when it
// holds the same old records (and is done when it holds the new ones); otherwise nothing is
// written, and the opening's report ends the run.
void WriteDayRecords(DayBook& book, const DayRecord* records, const DayRecord* old_records,
                     const int16_t* day_indexes, int count);

// Closes the file and checks the result at the place given: 0 when it closed. After a change that
// is on the disk a failure cannot undo it and does not end the run: its error number then.
uint16_t CloseDayBook(DayBook& book, CheckPlace place);
