// What the export's end-to-end tests share: the crafted book that each of them starts from, the
// lines its text export gives, and exports that must succeed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion_support.h"

namespace kalvet_test {

// A book of four days, crafted byte by byte, with what kalvet itself never writes as well: an
// empty slot among the notes, a damaged category, a year of five digits, a length byte above 60.
inline std::string CraftedBook() {
  std::string lengthy = Slot(1, 1, std::string(60, 'z'));
  lengthy[3] = static_cast<char>(200);
  std::string book = EmptyFile();
  book.replace(0, kRecordSize, RecordOf({Slot(1, 1968, "New Year")}));
  book.replace(59 * kRecordSize, kRecordSize, RecordOf({Slot(2, 2000, "leap")}));
  book.replace(121 * kRecordSize, kRecordSize,
               RecordOf({
                   Slot(0, 1990, "gone"),
                   Slot(1, 1968, "\x92\x61\x90\xb6\x93\xfa \x89\xd4\x82\xf0\x94\x83\x82\xa4"),
                   Slot(3, 2020, "a,\"b\""),
                   kEmptySlot,
                   Slot(9, -5, "x"),
                   Slot(2, 12345, "ctl\t\x7f"),
                   Slot(1, 0, std::string(59, 'a') + "\x95"),
                   Slot(1, 7, "\x87\x40\x85\x40\x80"),
                   lengthy,
               }));
  book.replace(365 * kRecordSize, kRecordSize, RecordOf({Slot(3, -999, "year end;x\\y")}));
  return book;
}

inline const std::vector<std::string> kCraftedLines = {
    "01-01 A  1 1968 New Year",
    "02-29 B  1 2000 leap",
    "05-01 A  1 1968 誕生日 花を買う",
    "05-01 C  2 2020 a,\"b\"",
    "05-01 9  3   -5 x",
    "05-01 B  4 12345 ctl\u2409\u2421",
    "05-01 A  5    0 " + std::string(59, 'a'),
    "05-01 A  6    7 ①\uFFFD\uFFFD",
    "05-01 A  7    1 " + std::string(60, 'z'),
    "12-31 C  1 -999 year end;x\\y",
};

inline std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

class Export : public CompanionTest {
 protected:
  void SetUp() override { SetBook(CraftedBook()); }

  // An export that must succeed silently; what it wrote.
  std::string Exported(std::vector<std::string> args = {}, const Env& env = {}) {
    const RunResult result = CompanionTest::Export(args, env);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
  }
};

}  // namespace kalvet_test
