// The data file: 366 day records of 1280 bytes, no header; the record of a day at 1280 x DayIndex.
// The store holds one record in memory and one open file for the whole run.
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "services/run_end.h"
#include "store/day_record.h"

// The one record in memory, changed in place by the commands.
extern DayRecord TheDayRecord;

// The one data file: its name, and the open file from OpenDayBookFile to CloseDayBookFile.
struct DayBookFile {
  const char* name;
  FileHandle handle;
};
extern DayBookFile TheDayBookFile;

// Names the file that the operations below work on; until then it is DayBookFileName, in the
// current directory. Nothing is opened.
void BindDayBookFile(const char* name);

// Where the closes are checked: at the end of a command, and before the full-day report.
constexpr CheckPlace kCheckClose = 0x0250;
constexpr CheckPlace kCheckCloseFullDay = 0x0254;

// The create command whole: an empty file of 366 records, flushed and closed; ends the run. When
// another run holds the file it shows the waiting notice and waits; a break during the wait ends
// the run by the break rule, nothing done. The new book is written whole under a temporary name
// beside the old one's real file, flushed, and put in its place in one step: whenever the run
// ends, the old book is as it was or the new one whole. Where the folder may not be written, it
// is written in place after the notice that a change goes without its journal. A link that the
// kernel's rule for links in shared sticky directories refuses is never followed: access denied.
[[noreturn]] void CreateDayBookFile();

// How a run opens the book: what it shows once before it waits for the lock that another run
// holds, and how it reports a book that cannot be opened, whatever the cause, with the error
// number of the failure; the report ends the run.
struct BookOpening {
  void (*waiting_notice)();
  void (*report_failure)(uint16_t error_number);
  // The book was replaced under its name (a new file renamed over it) and the change cannot be
  // carried over to the new one: nothing was changed. The report ends the run.
  void (*report_replaced)();
};

// Opens the existing file and takes the lock, waiting for it after the notice while another run
// holds it; where the name no longer leads to the file locked (another renamed over it), the new
// one is opened and locked instead. What an interrupted change left is then repaired (or, where
// the book may only be read, seen through). Returns only with the book open: a failure leaves
// nothing open and ends the run with the report. A break during the wait ends the run by the break
// rule, nothing done.
void OpenDayBookFile(FileAccess access, FileLock lock, const BookOpening& opening);

// For a run that must never change the book or what lies beside it (an export): a journal left by
// a crash is neither rolled back nor removed, and the reads see the records as they were before
// the interrupted change, as they do for a book that may only be read.
void NeverRepairDayBook();

// Position and transfer the record of the day; every step is checked and ends the run on failure.
// ReadDayRecord reads into TheDayRecord, which WriteDayRecord writes; the write is flushed to the
// disk before it returns.
void ReadDayRecord(int16_t day_index);
void WriteDayRecord(int16_t day_index);

// Reads the record of the day into the caller's record, checked as ReadDayRecord is; TheDayRecord
// is left as it is.
void ReadDayRecordInto(int16_t day_index, DayRecord* record);

// Reads the records of all the days, DaysPerFile of them, into the caller's records in one read,
// checked as ReadDayRecord is.
void ReadAllDayRecords(DayRecord* records);

// Writes records[i] as the record of day_indexes[i] for each of the count days, as one change, and
// flushes them to the disk; checked like WriteDayRecord. old_records[i] is the record of the day
// as it was read under the lock. Where the book was replaced under its name meanwhile, the change
// goes to the new one when it holds the same old records (and is done when it holds the new
// ones); otherwise nothing is written, and the opening's report ends the run.
void WriteDayRecords(const DayRecord* records, const DayRecord* old_records,
                     const int16_t* day_indexes, int count);

// Closes the file and checks the result at the place given. After a change that is on the disk a
// failure cannot undo it and does not end the run: false then, with ErrorNumber the failure's.
bool CloseDayBookFile(CheckPlace place);
