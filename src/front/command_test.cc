#include "front/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_words.h"

namespace {

// Takes the words as the command line's and parses them; the test locale counts as UTF-8.
Command Parse(const std::vector<std::string>& words) {
  EXPECT_TRUE(kalvet_test::TakeCommandWords(words));
  return ParseCommand();
}

TEST(Dates, EveryMonthsFirstAndLastDay) {
  const int last_day[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int expected_index = 0;
  for (uint8_t month = 1; month <= 12; ++month) {
    EXPECT_EQ(DateReport(month, 0), kReportBadDay) << int{month};
    EXPECT_EQ(DateReport(month, 1), kNoReport) << int{month};
    EXPECT_EQ(DayIndexOf(month, 1), expected_index) << int{month};
    const auto last = static_cast<uint8_t>(last_day[month]);
    EXPECT_EQ(DateReport(month, last), kNoReport) << int{month};
    EXPECT_EQ(DateReport(month, static_cast<uint8_t>(last + 1)), kReportBadDay) << int{month};
    EXPECT_EQ(DayIndexOf(month, last), expected_index + last - 1) << int{month};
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
  EXPECT_EQ(DateReport(0, 1), kReportBadMonth);
  EXPECT_EQ(DateReport(13, 1), kReportBadMonth);
  EXPECT_EQ(DateReport(13, 40), kReportBadMonth);
  EXPECT_EQ(DateReport(255, 1), kReportBadMonth);
  EXPECT_EQ(DateReport(4, 31), kReportBadDay);
  EXPECT_EQ(DateReport(2, 30), kReportBadDay);
  EXPECT_EQ(DateReport(1, 255), kReportBadDay);
}

// Each byte that is a letter of some set, and the sets it is in; every other byte is in none.
TEST(Letters, SetsAsTheCommandsUseThem) {
  struct Row {
    char letter;
    bool add, modify, list;
  };
  const Row rows[] = {
      {'A', true, true, false},  {'B', true, true, false},  {'C', true, true, false},
      {'a', true, true, false},  {'b', true, true, false},  {'c', true, true, false},
      {'D', false, true, false}, {'d', false, true, false}, {'R', false, false, true},
      {'r', false, false, true},
  };
  for (int c = 0; c < 256; ++c) {
    const char letter = static_cast<char>(c);
    const Row* row = nullptr;
    for (const Row& r : rows) {
      if (r.letter == letter) row = &r;
    }
    EXPECT_EQ(IsValidLetter(letter), row != nullptr) << c;
    EXPECT_EQ(IsAddLetter(letter), row != nullptr && row->add) << c;
    EXPECT_EQ(IsModifyLetter(letter), row != nullptr && row->modify) << c;
    EXPECT_EQ(IsListLetter(letter), row != nullptr && row->list) << c;
  }
}

// Month and day from the fixed positions of word 1: 2 to 3 and 4 to 5 for R and D, 6 to 7 and
// 8 to 9 for the add letters.
TEST(ParseCommand, DateFieldsAtFixedPositions) {
  struct Case {
    const char* word;
    Command command;
    uint8_t month;
    uint8_t day;
  };
  const Case cases[] = {
      {"R0501", Command::kList, 5, 1},          {"R501", Command::kBadMonth, 50, 1},
      {"R05", Command::kBadDay, 5, 0},          {"R", Command::kBadMonth, 0, 0},
      {"R0501xyz", Command::kList, 5, 1},       {"R-101", Command::kBadMonth, 255, 1},
      {"R$C01", Command::kList, 12, 1},         {"R+501", Command::kList, 5, 1},
      {"R05x1", Command::kBadDay, 5, 0},        {"R5,01", Command::kBadMonth, 0, 1},
      {"R1340", Command::kBadMonth, 13, 40},    {"R0229", Command::kList, 2, 29},
      {"R0230", Command::kBadDay, 2, 30},       {"A19680501:x", Command::kModify, 5, 1},
      {"A19990230:x", Command::kBadDay, 2, 30}, {"A1968050", Command::kBadDay, 5, 0},
      {"A1968", Command::kBadMonth, 0, 0},      {"d1231,1", Command::kModify, 12, 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse({c.word}), c.command) << c.word;
    EXPECT_EQ(MonthNumber, c.month) << c.word;
    EXPECT_EQ(DayNumber, c.day) << c.word;
  }
  EXPECT_EQ(Parse({}), Command::kUsage);
  EXPECT_EQ(Parse({"NEW", "x"}), Command::kCreate);
  EXPECT_EQ(Parse({"new"}), Command::kCreate);
  for (const char* word : {"New", "NEW2", "news", "", "X0501"}) {
    EXPECT_EQ(Parse({word}), Command::kBadLetter) << word;
  }
}

TEST(ParseCommand, AddYearCategoryAndDeleteOrdinal) {
  struct Case {
    const char* word;
    int value;  // the year of an add word, the ordinal of a delete word
    int category;
  };
  const Case cases[] = {
      {"A19680501:x", 1968, 1}, {"b20000229", 2000, 2}, {"CXXXX0501:t", 0, 3},
      {"a$7C80501:t", 1992, 1}, {"B-9990501", -999, 2}, {"D0501,2", 2, 0},
      {"D0501;02", 2, 0},       {"d0501,+2", 2, 0},     {"D0501,65537", 1, 0},
      {"D0501,-1", -1, 0},      {"D0501,x", 0, 0},      {"D0501", 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Parse({c.word}), Command::kModify) << c.word;
    if (IsAddLetter(OptionLetter)) {
      EXPECT_EQ(AddYear(), c.value) << c.word;
      EXPECT_EQ(AddCategory(), c.category) << c.word;
    } else {
      EXPECT_EQ(DeleteOrdinal(), c.value) << c.word;
    }
  }
}

// The note text for a command line, as the add command joins it.
std::string Joined(const std::vector<std::string>& words) {
  EXPECT_EQ(Parse(words), Command::kModify) << words[0];
  JoinEntryText();
  return std::string(CommandText.bytes, CommandText.length);
}

TEST(JoinEntryText, JoinsWordsWithOneSpace) {
  const std::string prefix = "A19680501:";
  const std::string seventy(70, 'x');
  const struct {
    std::vector<std::string> words;
    std::string joined;
  } cases[] = {
      {{"A19680501:Birthday"}, "Birthday"},
      {{"A19680501:abc", "def", "ghi"}, "abc def ghi"},
      {{"A19680501:", "hello"}, " hello"},
      {{"A19680501"}, ""},
      {{"A19680501X"}, ""},
      {{"A19680501#note"}, "note"},
      // Word 1 gives at most 60 bytes; the further words follow them.
      {{prefix + seventy, "more"}, std::string(60, 'x').append(" more")},
      {{"A19680501:a", "", "b"}, "a  b"},
      // Words typed in UTF-8 arrive as CP932.
      {{"A19680501:\u6587\u5B57", "\u5217"}, "\x95\xB6\x8E\x9A \x97\xF1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Joined(c.words), c.joined) << c.words[0];
}

TEST(JoinEntryText, StopsAt255Bytes) {
  std::vector<std::string> words = {"A19680501:" + std::string(60, 'a')};
  for (int i = 0; i < 400; ++i) words.push_back("w" + std::to_string(i));
  const std::string joined = Joined(words);
  EXPECT_EQ(joined.size(), 255u);
  EXPECT_EQ(joined.substr(0, 66), std::string(60, 'a').append(" w0 w1"));
}

}  // namespace
