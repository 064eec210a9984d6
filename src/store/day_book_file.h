// The data file: 366 day records of 1280 bytes, no header; the record of a day at 1280 x DayIndex.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The create command whole: an empty file of 366 records, flushed and closed; ends the run.
[[noreturn]] void CreateDayBookFile();

// Opens the existing file with the lock; false on any failure, which the caller reports.
bool OpenDayBookFile(FileLock lock);

// Position and transfer the record of the day; every step is checked and ends the run on failure.
// The write is flushed to the disk before it returns.
void ReadDayRecord(int16_t day_index);
void WriteDayRecord(int16_t day_index);

// Closes the file; the caller checks the result with its own CheckIo.
void CloseDayBookFile();

// An empty record as the creation writes it: every slot 00 00 00 3C and 60 spaces.
void FillEmptyRecord();
