// The days of a day book: the 366 days of a leap year, February 29 included, whatever the year,
// and the place of each day's record in the file.
#pragma once

#include <cstdint>

#include "store/day_record.h"

// DayIndex of the first day of each month; index 0 is unused.
constexpr int16_t MonthStartTable[13] = {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

// The days of the month in the book: February has 29.
constexpr int DaysInBookMonth(int month) {
  return month == 2 ? 29 : month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

constexpr bool IsBookDay(int32_t month, int32_t day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInBookMonth(static_cast<int>(month));
}

// The record of a day of the book: 0 for January 1 to 365 for December 31; February 29 is 59.
constexpr int16_t BookDayIndex(int month, int day) {
  return static_cast<int16_t>(MonthStartTable[month] + day - 1);
}

// The month and day of a record, 0 to 365.
struct BookDay {
  int month;
  int day;
};
constexpr BookDay BookDayOf(int day_index) {
  int month = 12;
  while (MonthStartTable[month] > day_index) --month;
  return {month, day_index - MonthStartTable[month] + 1};
}

// A year of the Gregorian calendar that has a February 29.
constexpr bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

static_assert(BookDayIndex(12, 31) == DaysPerFile - 1 && BookDayIndex(2, 29) == 59);
