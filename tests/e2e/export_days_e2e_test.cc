// The days kalvet-export takes: a window of days from a day given, and the week ahead from today.
#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "export_fixture.h"

namespace kalvet_test {
namespace {

// "05-01".
std::string MonthDay(int month, int day) {
  return std::string{static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), '-',
                     static_cast<char>('0' + day / 10), static_cast<char>('0' + day % 10)};
}

TEST_F(Export, DaysOfAWindow) {
  const std::string lines = Lines(kCraftedLines);
  auto of = [&](std::initializer_list<size_t> indexes) {
    std::string text;
    for (size_t i : indexes) text += kCraftedLines[i] + "\n";
    return text;
  };
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--from=0501"}, of({2, 3, 4, 5, 6, 7, 8})},
      {{"--from=1230", "--days=4"}, of({9, 0})},
      {{"--from", "1231", "--days", "2"}, of({9, 0})},
      {{"--from=0228", "--days=2"}, of({1})},
      {{"--from=0228", "--days=1"}, ""},
      {{"--from=0502", "--days=366"}, of({9, 0, 1, 2, 3, 4, 5, 6, 7, 8})},
      {{"--from=0101", "--days=100000"}, lines},
  };
  for (const auto& c : cases) EXPECT_EQ(Exported(c.args), c.out) << c.args[0];
}

TEST_F(Export, TheWeekAheadFromToday) {
  // Every day of the book holds one note, its own month and day.
  std::string book = EmptyFile();
  for (int index = 0; index < 366; ++index) {
    static const int kStarts[13] = {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    int month = 12;
    while (kStarts[month] > index) --month;
    book.replace(static_cast<size_t>(index) * kRecordSize, kRecordSize,
                 RecordOf({Slot(1, 2000, MonthDay(month, index - kStarts[month] + 1))}));
  }
  SetBook(book);
  // The seven days from today in UTC; in a year without February 29 it is shown but not counted.
  auto expected = [] {
    const time_t now = time(nullptr);
    struct tm today {};
    gmtime_r(&now, &today);
    const int year = today.tm_year + 1900;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    static const int kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = today.tm_mon + 1, day = today.tm_mday;
    std::string text;
    for (int counted = 0; counted < 7;) {
      text += MonthDay(month, day) + " A  1 2000 " + MonthDay(month, day) + "\n";
      if (!(month == 2 && day == 29 && !leap)) ++counted;
      if (++day > kDays[month]) {
        day = 1;
        month = month % 12 + 1;
      }
    }
    return text;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string before = expected();
    const std::string out = Exported({"--from=today", "--days=7"}, {{"TZ", "UTC"}});
    const std::string alone = Exported({"--days=7"}, {{"TZ", "UTC"}});
    if (expected() != before) continue;  // midnight passed during the runs
    EXPECT_EQ(out, before);
    EXPECT_EQ(alone, before);
    break;
  }
}

}  // namespace
}  // namespace kalvet_test
