/*
 * Checks the date rules, the command letter sets and the reading of dates from the command word.
 * The expected reports are 0 for a valid date, 3 for a bad month and 4 for a bad day.
 */
#include "front/dispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "front/globals.h"

namespace {

TEST(Dates, EveryMonthsFirstAndLastDay) {
  // Entry 0 only lets the month be used as the index. February has 29 days because the day index
  // counts a leap year.
  const int last_day[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int expected_index = 0;
  for (uint8_t month = 1; month <= 12; ++month) {
    EXPECT_EQ(DateReport(month, 0), 4) << int{month};
    EXPECT_EQ(DateReport(month, 1), 0) << int{month};
    EXPECT_EQ(DayIndexOf(month, 1), expected_index) << int{month};
    const auto last = static_cast<uint8_t>(last_day[month]);
    EXPECT_EQ(DateReport(month, last), 0) << int{month};
    EXPECT_EQ(DateReport(month, static_cast<uint8_t>(last + 1)), 4) << int{month};
    EXPECT_EQ(DayIndexOf(month, last), expected_index + last - 1) << int{month};
    // The next month's first day follows directly: after January 0 + 31 = 31, after February 31 +
    // 29 = 60.
    expected_index += last;
  }
  EXPECT_EQ(expected_index, 366);
}

TEST(Dates, LeapDayAndBoundaries) {
  EXPECT_EQ(DayIndexOf(2, 29), 59);
  EXPECT_EQ(DayIndexOf(3, 1), 60);
  EXPECT_EQ(DayIndexOf(5, 1), 121);
  EXPECT_EQ(DayIndexOf(5, 31), 151);
  EXPECT_EQ(DayIndexOf(12, 31), 365);
  EXPECT_EQ(DayIndexOf(1, 1), 0);
  // The month is tested before the day.
  EXPECT_EQ(DateReport(0, 1), 3);
  EXPECT_EQ(DateReport(13, 1), 3);
  EXPECT_EQ(DateReport(13, 40), 3);
  EXPECT_EQ(DateReport(255, 1), 3);
  EXPECT_EQ(DateReport(4, 31), 4);
  EXPECT_EQ(DateReport(2, 30), 4);
  EXPECT_EQ(DateReport(1, 255), 4);
}

TEST(Letters, SetsAsTheCommandsUseThem) {
  for (int c = 0; c < 256; ++c) {
    const char letter = static_cast<char>(c);
    const bool valid = std::string("ABCDRabcdr").find(letter) != std::string::npos && c != 0;
    EXPECT_EQ(IsValidLetter(letter), valid) << c;
    if (valid) {
      // Two bools that differ: each valid letter belongs to exactly one of the two sets.
      EXPECT_NE(IsModifyLetter(letter), IsListLetter(letter)) << c;
    }
  }
  EXPECT_TRUE(IsAddLetter('c'));
  EXPECT_FALSE(IsAddLetter('D'));
  EXPECT_TRUE(IsModifyLetter('d'));
}

// Month and day from the fixed positions of word 1, as the list command reads them (2 to 3 and
// 4 to 5) and the add command (6 to 7 and 8 to 9).
TEST(DateFields, FixedPositions) {
  struct Case {
    const char* word;
    int month_at;
    uint8_t month;
    uint8_t day;
    int report;
  };
  // Positions count from 1, the letter's own. "R501" therefore reads month "50" and day "1", and
  // "R-101" reads "-1", whose low byte is 255.
  const Case cases[] = {
      {"R0501", 2, 5, 1, 0},    {"R501", 2, 50, 1, 3},       {"R05", 2, 5, 0, 4},
      {"R", 2, 0, 0, 3},        {"R0501xyz", 2, 5, 1, 0},    {"R-101", 2, 255, 1, 3},
      {"R$C01", 2, 12, 1, 0},   {"R+501", 2, 5, 1, 0},       {"R05x1", 2, 5, 0, 4},
      {"R5,01", 2, 0, 1, 3},    {"R1340", 2, 13, 40, 3},     {"R0229", 2, 2, 29, 0},
      {"R0230", 2, 2, 30, 4},   {"A19680501:x", 6, 5, 1, 0}, {"A19990230:x", 6, 2, 30, 4},
      {"A1968050", 6, 5, 0, 4}, {"A1968", 6, 0, 0, 3},
  };
  for (const Case& c : cases) {
    const std::string word = c.word;
    // DateField has to go by this length: bytes of earlier words stay behind it. "R05" still has
    // "11" at positions 4 and 5, yet its day must be 0.
    CommandText.length = static_cast<uint8_t>(word.size());
    word.copy(CommandText.bytes, word.size());
    const uint8_t month = DateField(c.month_at);
    const uint8_t day = DateField(c.month_at + 2);
    EXPECT_EQ(month, c.month) << c.word;
    EXPECT_EQ(day, c.day) << c.word;
    EXPECT_EQ(DateReport(month, day), c.report) << c.word;
  }
}

}  // namespace
