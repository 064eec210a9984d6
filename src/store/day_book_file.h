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
// the run by the break rule, nothing done.
[[noreturn]] void CreateDayBookFile();

// Opens the existing file and takes the lock if no other run holds it. kBusy leaves the file open
// for WaitForDayBookFile; kFailed, whatever the cause, leaves nothing open, and the caller
// reports it.
enum class OpenResult { kOpen, kBusy, kFailed };
OpenResult OpenDayBookFile(FileAccess access, FileLock lock);

// For a run that must never change the book or what lies beside it (an export): a journal left by
// a crash is neither rolled back nor removed, and the reads see the records as they were before
// the interrupted change, as they do for a book that may only be read.
void NeverRepairDayBook();

// Waits for the lock that OpenDayBookFile found taken; false on a failure, the file then closed.
// A break during the wait ends the run by the break rule, nothing done.
bool WaitForDayBookFile(FileLock lock);

// The error number of the last failure of OpenDayBookFile or WaitForDayBookFile, for the
// companion commands, which say why a book cannot be opened.
extern uint16_t DayBookOpenFailure;

// Position and transfer the record of the day; every step is checked and ends the run on failure.
// The write is flushed to the disk before it returns.
void ReadDayRecord(int16_t day_index);
void WriteDayRecord(int16_t day_index);

// Writes records[i] as the record of day_indexes[i] for each of the count days, as one change, and
// flushes them to the disk; checked like WriteDayRecord. old_records[i] is the record of the day
// as it was read under the lock.
void WriteDayRecords(const DayRecord* records, const DayRecord* old_records,
                     const int16_t* day_indexes, int count);

// Closes the file and checks the result at the place given.
void CloseDayBookFile(CheckPlace place);
