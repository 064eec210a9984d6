// The dates, durations and yearly rules of iCalendar events: what tells whether an event is a
// note of one day that comes back each year.
#pragma once

#include <cstdint>

#include "companion/readers/content_line.h"

struct YearlyRule {
  bool yearly;   // FREQ=YEARLY
  int interval;  // 0 when not given
  int by_month;  // 0 when not given
  int by_month_day;
  int count;   // 0 when not given
  bool other;  // any other BY part, a list, or a value that is no number
};

// A whole number with an optional sign, within low and high.
bool ParseNumber(const char* value, int length, int low, int high, int* number);
// An RRULE's parts that tell a yearly repeat.
YearlyRule ParseRule(const char* value, int length);
// The rule repeats the event every year on its start's day, and on no other; or, with COUNT=1,
// gives the start alone (as a contacts' birthday calendar writes each birthday, with RDATEs).
bool YearlyOnItsDay(const YearlyRule& rule, const CalendarDate& start);
// A DURATION: [+]P, then weeks, or days and a time of hours, minutes and seconds.
bool ParseDuration(const char* value, int length, int64_t* seconds);
// Seconds since 1970-01-01 00:00 of the date and its time.
int64_t SecondsOf(const CalendarDate& date);
// A time in UTC as the local clock shows it: on the day the user sees the event.
void ToLocalTime(CalendarDate& date);
