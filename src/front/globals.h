// The program's process-wide state: everything that lives for the whole run, in one place.
#pragma once

#include <cstdint>

#include "front/text.h"
#include "store/day_record.h"

// The parsed command.
extern Text CommandText;   // word 1; the add command then joins its note text here
extern char OptionLetter;  // first byte of CommandText
extern uint8_t MonthNumber;
extern uint8_t DayNumber;
extern int16_t DayIndex;  // 0 (January 1) to 365 (December 31) in a leap year

// The one record in memory and the one data file.
extern DayRecord TheDayRecord;
struct DayBookFile {
  int handle;
  bool open;
};
extern DayBookFile TheDayBookFile;

// Error number of the last failing file operation; 0 when none is pending.
extern uint16_t ErrorNumber;
