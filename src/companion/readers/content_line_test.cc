/*
 * Checks how calendar and contact text is split into lines, and how parameters, escapes and dates
 * are read. The splitting cases go through a helper that flattens each line into a string, so a
 * whole text is compared with one list. The parameter case drives the reader by hand because it
 * needs the line itself, while escapes and dates are given as bare strings.
 */
#include "companion/readers/content_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each line as "LINE|name|params|value", or "LINE|name|!" for one without a value.
std::vector<std::string> Lines(const std::string& text) {
  // Static keeps the reader's 8192-byte buffer off the stack; every call shares it and starts it
  // anew. It points into the text, which must outlive the loop.
  static ContentLineReader reader;
  StartContentLines(reader, text.data(), static_cast<int64_t>(text.size()));
  std::vector<std::string> lines;
  ContentLine line;
  while (NextContentLine(reader, &line)) {
    std::string shown = std::to_string(line.line);
    shown += '|';
    // The parts are pointers with lengths, so they are copied before the next read can reuse the
    // reader's buffer.
    shown.append(line.name, static_cast<size_t>(line.name_length));
    shown += '|';
    if (line.no_colon) {
      shown += '!';
    } else {
      shown.append(line.params, static_cast<size_t>(line.params_length));
      shown += '|';
      shown.append(line.value, static_cast<size_t>(line.value_length));
    }
    lines.push_back(shown);
  }
  return lines;
}

TEST(ContentLine, UnfoldsAndSplitsLinesAsProducersWriteThem) {
  EXPECT_EQ(Lines("BEGIN:VEVENT\r\nSUMMARY:long\r\n  text\r\n\tmore\r\n\r\nitem1.BDAY;VALUE=date:"
                  "1968-05-01\nDESCRIPTION;ALTREP=\"cid:a;b\":x:y\nBROKEN\nEND:VEVENT"),
            (std::vector<std::string>{
                "1|BEGIN||VEVENT", "2|SUMMARY||long textmore", "6|BDAY|VALUE=date|1968-05-01",
                "7|DESCRIPTION|ALTREP=\"cid:a;b\"|x:y", "8|BROKEN|!", "9|END||VEVENT"}));
  // A byte order mark before the first line is no part of its name; one later is.
  EXPECT_EQ(Lines("\xEF\xBB\xBF"
                  "BEGIN:VCARD\n\xEF\xBB\xBF"
                  "END:VCARD"),
            (std::vector<std::string>{"1|BEGIN||VCARD",
                                      "2|\xEF\xBB\xBF"
                                      "END||VCARD"}));
}

TEST(ContentLine, ParametersAndEscapes) {
  static ContentLineReader reader;
  const std::string text = "DTSTART;TZID=\"Asia/Tokyo\";VALUE=DATE-TIME:20240510T190000";
  StartContentLines(reader, text.data(), static_cast<int64_t>(text.size()));
  ContentLine line;
  ASSERT_TRUE(NextContentLine(reader, &line));
  const char* value = nullptr;
  int length = 0;
  ASSERT_TRUE(FindParam(line, "tzid", &value, &length));
  EXPECT_EQ(std::string(value, length), "Asia/Tokyo");
  ASSERT_TRUE(FindParam(line, "VALUE", &value, &length));
  EXPECT_EQ(std::string(value, length), "DATE-TIME");
  EXPECT_FALSE(FindParam(line, "X", &value, &length));

  const std::string escaped = "a\\,b\\;c\\\\d\\ne\\Nf\\x;rest";
  char out[64];
  int used = 0;
  EXPECT_EQ(std::string(out, UnescapeText(escaped.data(), static_cast<int>(escaped.size()), ';',
                                          out, &used)),
            "a,b;c\\d\ne\nfx");
  // The count stops at the bare ";" itself, 18 bytes in, so a caller must step over it to read the
  // next part.
  EXPECT_EQ(escaped.substr(used), ";rest");
}

TEST(ContentLine, DatesWithAndWithoutYearsAndTimes) {
  // Rows without a year expect year 0; --02-29 passes because no year rules it out, while 20010229
  // fails.
  const struct {
    const char* value;
    bool valid;
    bool has_year;
    int year, month, day;
    bool has_time;
  } cases[] = {
      {"20240501", true, true, 2024, 5, 1, false},
      {"20240510T190000", true, true, 2024, 5, 10, true},
      {"20240510T100000Z", true, true, 2024, 5, 10, true},
      {"1968-05-01", true, true, 1968, 5, 1, false},
      {"1968-05-01T12:00:00+09:00", true, true, 1968, 5, 1, true},
      {"--0501", true, false, 0, 5, 1, false},
      {"--02-29", true, false, 0, 2, 29, false},
      {"20000229", true, true, 2000, 2, 29, false},
      {"20010229", false, false, 0, 0, 0, false},
      {"20240431", false, false, 0, 0, 0, false},
      {"20241301", false, false, 0, 0, 0, false},
      {"2024", false, false, 0, 0, 0, false},
      {"circa 1800", false, false, 0, 0, 0, false},
      {"20240501T250000", false, false, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    CalendarDate date;
    const bool valid = ParseCalendarDate(c.value, static_cast<int>(strlen(c.value)), &date);
    EXPECT_EQ(valid, c.valid) << c.value;
    if (!valid || !c.valid) continue;
    EXPECT_EQ(date.has_year, c.has_year) << c.value;
    EXPECT_EQ(date.year, c.year) << c.value;
    EXPECT_EQ(date.month, c.month) << c.value;
    EXPECT_EQ(date.day, c.day) << c.value;
    EXPECT_EQ(date.has_time, c.has_time) << c.value;
  }
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  // 2000 is a leap year, so February 29 lies between: two days.
  EXPECT_EQ(DaysFromCivil(2000, 3, 1) - DaysFromCivil(2000, 2, 28), 2);
  EXPECT_EQ(DaysFromCivil(1969, 12, 31), -1);
}

}  // namespace
