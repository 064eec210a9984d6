// The days of a window of the book, in the order a caller goes through them: the whole book from
// January 1, or a number of days from a given one, on past December 31 into January.
#pragma once

#include <cstdint>

#include "store/day_record.h"

struct DayWindow {
  int16_t days[DaysPerFile];  // day indexes, 0 to 365
  int count;
};

// The days from first (a day index) on, until days of them have been counted or every day of the
// book is in. February 29 is a day of the book in every year; count_february_29 false keeps it in
// the window without counting it, as for a window from today in a year that has no such day.
void MakeWindow(int first, int days, bool count_february_29, DayWindow* window);

// The day index of a month and day written MMDD, four digits; -1 when it is not a day of the
// book.
int ParseMonthDay(const char* text);
