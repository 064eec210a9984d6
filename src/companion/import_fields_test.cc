/*
 * Checks the field parsers on raw CP932 bytes, without the CSV reader around them. Field wraps the
 * bytes of a table entry, and the tests compare the parser's answer with the table, including a
 * year that a later range check has to refuse.
 */
#include "companion/import_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The field points into bytes and owns nothing, so the string must outlive it; the table entries
// do.
CsvField Field(const std::string& bytes) {
  return {bytes.data(), static_cast<int>(bytes.size())};
}

TEST(ImportFields, Categories) {
  const struct {
    std::string field;
    int category;
  } cases[] = {
      {"A", 1},
      {"b", 2},
      {"C", 3},
      {"3", 3},
      {"9", 9},
      {"255", 255},
      {"256", 0},
      {"D", 0},
      {"", 0},
      {"0", 0},
      {"01", 0},
      {"AB", 0},
      {"1000", 0},
      {" 1", 0},
      {"-1", 0},
      {"\x82"
       "`",
       0},
  };
  for (const auto& c : cases) EXPECT_EQ(CategoryOf(Field(c.field)), c.category) << c.field;
}

TEST(ImportFields, MonthsAndDaysAsTheCommandLineReadsNumbers) {
  const struct {
    std::string field;
    int32_t value;
  } cases[] = {
      {"5", 5},   {"05", 5}, {"12", 12}, {"31", 31}, {"007", 7}, {" 5", 5},       {"+5", 5},
      {"$C", 12}, {"", 0},   {"x", 0},   {"1x", 0},  {"5 ", 0},  {"\x82\x54", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberOf(Field(c.field)), c.value) << c.field;
}

// The full-width plus case splits its literal because \x7B12 would be read as a single hexadecimal
// escape.
TEST(ImportFields, Years) {
  const struct {
    std::string field;
    bool number;
    int32_t year;
  } cases[] = {
      {"1968", true, 1968},
      {"0968", true, 968},
      {"", true, 0},
      {"   ", true, 0},
      {" 1968 ", true, 1968},
      {"-5", true, -5},
      {"+32767", true, 32767},
      {"\x82\x50\x82\x58\x82\x55\x82\x57", true, 1968},  // full-width digits
      {"\x81\x7C\x82\x54", true, -5},                    // a full-width minus
      {"\x81\x7B"
       "12",
       true, 12},                    // a full-width plus
      {"1999999999", true, 199999},  // stops growing far out of range
      {"19a8", false, 0},
      {"-", false, 0},
      {"1 9", false, 0},
      {"\x82\x59", false, 0},
  };
  for (const auto& c : cases) {
    // An empty field must write 0, and starting from -1 shows that it did.
    int32_t year = -1;
    EXPECT_EQ(ParseYear(Field(c.field), &year), c.number) << c.field;
    if (c.number) {
      EXPECT_EQ(year, c.year) << c.field;
    }
  }
}

}  // namespace
