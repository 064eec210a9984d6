// The data file: 366 day records of 1280 bytes, no header; the record of a day at 1280 x DayIndex.
// The store holds one record in memory and one open file for the whole run.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "run/run_end.h"
#include "store/day_record.h"

// The one record in memory, changed in place by the commands.
extern DayRecord TheDayRecord;

// The one data file, open from OpenDayBookFile to CloseDayBookFile.
struct DayBookFile {
  FileHandle handle;
};
extern DayBookFile TheDayBookFile;

// Where the closes are checked: at the end of a command, and before the full-day report.
constexpr CheckPlace kCheckClose = 0x0250;
constexpr CheckPlace kCheckCloseFullDay = 0x0254;

// The create command whole: an empty file of 366 records, flushed and closed; ends the run.
[[noreturn]] void CreateDayBookFile();

// Opens the existing file with the lock; false on any failure, which the caller reports. A break
// while it waits for the lock ends the run by the break rule, nothing done.
bool OpenDayBookFile(FileLock lock);

// Position and transfer the record of the day; every step is checked and ends the run on failure.
// The write is flushed to the disk before it returns.
void ReadDayRecord(int16_t day_index);
void WriteDayRecord(int16_t day_index);

// Closes the file and checks the result at the place given.
void CloseDayBookFile(CheckPlace place);
