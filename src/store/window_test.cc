/*
 * Checks windows and MMDD parsing against written-out cases, and the window's upper bound by a
 * sweep. Days turns a window into text, so that one comparison covers order, the wrap into January
 * and February 29. The sweep instead works out each index from the first day and marks the days
 * seen.
 */
#include "store/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/calendar.h"

namespace {

// The window as "MM-DD" of each day.
std::string Days(int month, int day, int days, bool count_february_29) {
  static DayWindow window;
  MakeWindow(BookDayIndex(month, day), days, count_february_29, &window);
  std::string shown;
  for (int i = 0; i < window.count; ++i) {
    const BookDay d = BookDayOf(window.days[i]);
    if (i > 0) shown += ' ';
    shown += std::to_string(d.month);
    shown += '-';
    shown += std::to_string(d.day);
  }
  return shown;
}

TEST(MakeWindow, DaysFromADayOnAcrossTheYearsEnd) {
  // The walk stops at the day that fills the count: one day from 2-28 leaves the uncounted 2-29
  // out, while seven from 2-25 pass over it and show eight.
  const struct {
    int month, day, days;
    bool count_february_29;
    const char* window;
  } cases[] = {
      {5, 1, 1, true, "5-1"},
      {5, 1, 3, true, "5-1 5-2 5-3"},
      {12, 30, 4, true, "12-30 12-31 1-1 1-2"},
      {12, 31, 1, true, "12-31"},
      // February 29 is a day of the book...
      {2, 27, 3, true, "2-27 2-28 2-29"},
      {2, 28, 3, true, "2-28 2-29 3-1"},
      // ...and in a year without it, it is shown but not counted.
      {2, 27, 3, false, "2-27 2-28 2-29 3-1"},
      {2, 25, 7, false, "2-25 2-26 2-27 2-28 2-29 3-1 3-2 3-3"},
      {2, 28, 1, false, "2-28"},
      {3, 1, 7, false, "3-1 3-2 3-3 3-4 3-5 3-6 3-7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Days(c.month, c.day, c.days, c.count_february_29), c.window)
        << c.month << "-" << c.day << " " << c.days;
  }
}

TEST(MakeWindow, NeverMoreThanTheWholeBookOnce) {
  static DayWindow window;
  for (const bool count_february_29 : {true, false}) {
    for (const int days : {365, 366, 367, 1000}) {
      if (days == 365 && count_february_29) continue;  // one day short of the book
      // 59 is February 29 and 60 is March 1, on either side of the point where the uncounted day
      // would come last.
      for (const int first : {0, 59, 60, 200, 365}) {
        MakeWindow(first, days, count_february_29, &window);
        // Every day once; only an uncounted February 29 that would come after the last day
        // counted stays out.
        const int expected =
            days >= DaysPerFile || (!count_february_29 && first != BookDayIndex(3, 1)) ? 366 : 365;
        // With 365 days and February 29 uncounted, a start at 60 reaches 58 with the count full,
        // so 59 stays out; a start at 0 passes 59 on the way and holds 366.
        ASSERT_EQ(window.count, expected) << first << " " << days;
        std::vector<bool> seen(DaysPerFile, false);
        for (int i = 0; i < window.count; ++i) {
          EXPECT_EQ(window.days[i], (first + i) % DaysPerFile);
          EXPECT_FALSE(seen[static_cast<size_t>(window.days[i])]);
          seen[static_cast<size_t>(window.days[i])] = true;
        }
      }
    }
  }
}

TEST(ParseMonthDay, FourDigitsOfADayOfTheBook) {
  // March 1 is 60 because February 29 always takes 59. The last six texts fail on their form, the
  // others giving -1 on the calendar.
  const struct {
    const char* text;
    int index;
  } cases[] = {
      {"0101", 0},  {"0501", 121}, {"0229", 59}, {"0301", 60}, {"1231", 365}, {"0230", -1},
      {"0431", -1}, {"1301", -1},  {"0001", -1}, {"0100", -1}, {"501", -1},   {"05011", -1},
      {"05a1", -1}, {"", -1},      {"+501", -1}, {" 501", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMonthDay(c.text), c.index) << c.text;
}

}  // namespace
