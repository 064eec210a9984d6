#include "front/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/word_store.h"
#include "support/command_words.h"

namespace {

// The command words of the last command line taken; large, so in static storage.
CommandWords taken;

// Takes the words as the command line's and parses them; the test locale counts as UTF-8.
ParsedCommand Parse(const std::vector<std::string>& words) {
  EXPECT_TRUE(kalvet_test::TakeCommandWords(words, &taken));
  return ParseCommand(taken);
}

// The command of one word of CP932 bytes, as a Shift_JIS terminal hands it over.
ParsedCommand ParseCp932(const std::string& word) {
  ForgetWords(&taken);
  KeepWord(&taken, word.data(), word.size());
  return ParseCommand(taken);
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
      {"R0230", Command::kBadDay, 2, 30},       {"A19680501:x", Command::kAdd, 5, 1},
      {"A19990230:x", Command::kBadDay, 2, 30}, {"A1968050", Command::kBadDay, 5, 0},
      {"A1968", Command::kBadMonth, 0, 0},      {"d1231,1", Command::kDelete, 12, 31},
  };
  for (const Case& c : cases) {
    const ParsedCommand parsed = Parse({c.word});
    EXPECT_EQ(parsed.command, c.command) << c.word;
    EXPECT_EQ(parsed.option_letter, c.word[0]) << c.word;
    EXPECT_EQ(parsed.month_number, c.month) << c.word;
    EXPECT_EQ(parsed.day_number, c.day) << c.word;
    EXPECT_EQ(std::string(parsed.command_text.bytes, parsed.command_text.length), c.word);
  }
  EXPECT_EQ(Parse({}).command, Command::kUsage);
  EXPECT_EQ(Parse({"NEW", "x"}).command, Command::kCreate);
  EXPECT_EQ(Parse({"new"}).command, Command::kCreate);
  EXPECT_EQ(Parse({"--help"}).command, Command::kUsage);
  EXPECT_EQ(Parse({"--version", "x"}).command, Command::kVersion);
  for (const char* word : {"-h", "--HELP", "--help=x", "--versio", "-", "--"}) {
    EXPECT_EQ(Parse({word}).command, Command::kBadLetter) << word;
  }
  for (const char* word : {"New", "NEW2", "news", "", "X0501"}) {
    EXPECT_EQ(Parse({word}).command, Command::kBadLetter) << word;
  }
}

// Each day the list names is its record: the day index of the month and day.
TEST(ParseCommand, DayIndexOfTheDate) {
  const struct {
    const char* word;
    int day_index;
  } cases[] = {{"R0101", 0}, {"r0229", 59}, {"A19680301:x", 60}, {"D0501,1", 121}, {"R1231", 365}};
  for (const auto& c : cases) EXPECT_EQ(Parse({c.word}).day_index, c.day_index) << c.word;
}

// Word 1 is cut to 255 bytes before anything reads it: a digit at byte 256 is no part of the
// ordinal.
TEST(ParseCommand, Word1CutTo255Bytes) {
  const std::string zeros = "D0501," + std::string(248, '0');
  const ParsedCommand whole = Parse({zeros + "7"});
  EXPECT_EQ(whole.command_text.length, 255);
  EXPECT_EQ(whole.delete_ordinal, 7);
  const ParsedCommand cut = Parse({zeros + "07"});
  EXPECT_EQ(cut.command_text.length, 255);
  EXPECT_EQ(cut.delete_ordinal, 0);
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
    const ParsedCommand parsed = Parse({c.word});
    ASSERT_EQ(parsed.command, c.category != 0 ? Command::kAdd : Command::kDelete) << c.word;
    if (parsed.command == Command::kAdd) {
      EXPECT_EQ(parsed.add_year, c.value) << c.word;
      EXPECT_EQ(parsed.add_category, c.category) << c.word;
    } else {
      EXPECT_EQ(parsed.delete_ordinal, c.value) << c.word;
    }
  }
}

// The note text for a command line, as the add command joins it.
std::string Joined(const std::vector<std::string>& words) {
  const ParsedCommand parsed = Parse(words);
  EXPECT_EQ(parsed.command, Command::kAdd) << words[0];
  const Text joined = JoinEntryText(parsed, taken);
  return std::string(joined.bytes, joined.length);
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
      // A full-width separator is one character: the text begins after both of its bytes.
      {{"A19680501\uFF1A\u8A95\u751F\u65E5"}, "\x92\x61\x90\xB6\x93\xFA"},
      {{"A19680501\uFF1A", "hello"}, " hello"},
  };
  for (const auto& c : cases) EXPECT_EQ(Joined(c.words), c.joined) << c.words[0];
}

// The separator before the note text (byte 10) and before the ordinal (byte 6) is one byte, or
// two when they are a CP932 lead byte and a trail byte. Word 1 as CP932 bytes, as a Shift_JIS
// terminal hands it over.
TEST(Separator, OneByteOrOneDoubleByteCharacter) {
  const std::string sixty_one(61, 'x');
  const struct {
    std::string word;
    std::string text;  // of an add word
    int ordinal;       // of a delete word
  } cases[] = {
      {"A19680501:memo", "memo", 0},
      {"A19680501\x81\x46memo", "memo", 0},  // full-width colon
      {"A19680501\x81\x41memo", "memo", 0},  // ideographic comma
      {"A19680501\x81\x40memo", "memo", 0},  // full-width space
      {"A19680501\xFC\xFCmemo", "memo", 0},  // the last lead byte with the last trail byte
      // No separator before a kanji: its two bytes are taken as the separator.
      {"A19680501\x92\x61\x90\xB6", "\x90\xB6", 0},
      {"A19680501\x81\x46" + sixty_one, std::string(60, 'x'), 0},
      {"A19680501\x81\x46", "", 0},
      // A single byte: no lead byte, or a lead byte without a trail byte after it.
      {"A19680501\xB6memo", "memo", 0},  // half-width katakana
      {"A19680501\x80\x46memo", "Fmemo", 0},
      {"A19680501\xFD\x40x", "@x", 0},
      {"A19680501\x81\x7Fx", "\x7Fx", 0},
      {"A19680501\x81\x31x", "1x", 0},
      {"A19680501\x81", "", 0},
      {"D0501,2", "", 2},
      {"D0501\x81\x43\x32", "", 2},  // full-width comma, then 2
      {"D0501\x81\x41\x32", "", 2},  // ideographic comma, then 2
      {"D0501\x81\x43+12", "", 12},
      {"D0501\x81\x43", "", 0},
      {"D0501\x82\x51", "", 0},  // a full-width 2 is a separator, not a number
      {"D0501\x81\x32", "", 2},  // a digit is no trail byte
      {"D0501\x81\x32\x31", "", 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // One word on the command line, its bytes as they are.
    const ParsedCommand parsed = ParseCp932(c.word);
    if (c.word[0] == 'D') {
      ASSERT_EQ(parsed.command, Command::kDelete);
      EXPECT_EQ(parsed.delete_ordinal, c.ordinal);
    } else {
      ASSERT_EQ(parsed.command, Command::kAdd);
      const Text joined = JoinEntryText(parsed, taken);
      EXPECT_EQ(std::string(joined.bytes, joined.length), c.text);
    }
  }
}

TEST(JoinEntryText, StopsAt255Bytes) {
  std::vector<std::string> words = {"A19680501:" + std::string(60, 'a')};
  for (int i = 0; i < 400; ++i) words.push_back(std::to_string(i));
  const std::string joined = Joined(words);
  EXPECT_EQ(joined.size(), 255u);
  EXPECT_EQ(joined.substr(0, 66), std::string(60, 'a').append(" 0 1 2"));
}

}  // namespace
