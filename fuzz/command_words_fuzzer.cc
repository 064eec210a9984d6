// The command words from argv to the parsed command, up to the point where the data file would
// be opened. Input: one mode byte (bit 0: bytes from 80h up become UTF-8 characters), then the
// words separated by 0 bytes.
//
// Checked against references of its own: iconv applied to each whole word (the intake converts in
// pieces and keeps 255 bytes), and the command line syntax (letters, fixed field positions, the
// calendar of a leap year).
#include <iconv.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "front/command.h"
#include "fuzz_support.h"
#include "platform/words.h"

namespace {

using kalvet_fuzz::Require;

iconv_t to_cp932 = reinterpret_cast<iconv_t>(-1);

// The words of each input; large, so in static storage.
CommandWords taken;

// The whole word in CP932 through one iconv call; false when it does not convert.
bool ReferenceConvert(const std::string& word, std::string* out) {
  out->assign(word.size() * 2 + 8, '\0');
  char* source = const_cast<char*>(word.data());
  size_t source_left = word.size();
  char* target = out->data();
  size_t target_left = out->size();
  const size_t result = iconv(to_cp932, &source, &source_left, &target, &target_left);
  iconv(to_cp932, nullptr, nullptr, nullptr, nullptr);
  if (result == static_cast<size_t>(-1)) return false;
  out->resize(static_cast<size_t>(target - out->data()));
  return true;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// A date field of at most two bytes as a number: leading spaces, an optional sign, then decimal
// digits or "$" and hexadecimal digits up to the end; anything else is 0. Low 8 bits.
uint8_t ReferenceField(const std::string& text, size_t first) {
  const std::string field = first - 1 < text.size() ? text.substr(first - 1, 2) : "";
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  const bool hex = i < field.size() && field[i] == '$';
  if (hex) ++i;
  if (i == field.size()) return 0;
  int value = 0;
  for (; i < field.size(); ++i) {
    if (hex ? !IsHexDigit(field[i]) : !IsDigit(field[i])) return 0;
    value = value * (hex ? 16 : 10) + HexValue(field[i]);
  }
  return static_cast<uint8_t>(negative ? -value : value);
}

// 0 for a date of a leap year, 3 for a bad month, 4 for a bad day; and the record number.
int ReferenceReport(uint8_t month, uint8_t day, int* day_index) {
  static constexpr int kLength[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 3;
  if (day < 1 || day > kLength[month - 1]) return 4;
  *day_index = day - 1;
  for (int m = 1; m < month; ++m) *day_index += kLength[m - 1];
  return 0;
}

bool In(char c, const char* set) {
  return c != '\0' && std::string(set).find(c) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The C locale counts as UTF-8; a locale from the environment would change the intake.
  setenv("LC_ALL", "C", 1);
  to_cp932 = iconv_open("CP932", "UTF-8");
  Require(to_cp932 != reinterpret_cast<iconv_t>(-1), "iconv knows CP932");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<std::string> words = kalvet_fuzz::SplitWords(data + 1, size - 1, (data[0] & 1) != 0);
  std::vector<char*> argv = kalvet_fuzz::ArgumentVector(words);
  const int argc = static_cast<int>(argv.size()) - 1;

  std::vector<std::string> expected(words.size());
  bool all_convert = true;
  for (size_t k = 0; k < words.size() && all_convert; ++k) {
    all_convert = ReferenceConvert(words[k], &expected[k]);
  }

  const bool took = IntakeWords(argc, argv.data(), &taken);
  Require(took == all_convert, "the intake accepts exactly the words that iconv converts");
  if (!took) return 0;
  Require(WordCount(taken) == argc - 1, "WordCount is argc - 1");
  for (int k = -1; k <= argc + 1; ++k) {
    const WordBytes word = Word(taken, k);
    Require(word.length >= 0 && word.length <= 255, "a word holds at most 255 bytes");
    if (k < 1 || k > argc - 1) {
      Require(word.length == 0, "a word beyond the count is empty");
    } else if (k <= 257) {
      const std::string kept = expected[static_cast<size_t>(k - 1)].substr(0, 255);
      Require(std::string(word.bytes, static_cast<size_t>(word.length)) == kept,
              "a word is the first 255 bytes of its CP932 form");
    }
  }

  const ParsedCommand parsed = ParseCommand(taken);
  const Command command = parsed.command;
  if (argc - 1 == 0) {
    Require(command == Command::kUsage, "no words: the usage screen");
    return 0;
  }
  const WordBytes first = Word(taken, 1);
  const std::string word1(first.bytes, static_cast<size_t>(first.length));
  const bool create_word = word1 == "NEW" || word1 == "new";
  Require((command == Command::kCreate) == create_word, "kCreate exactly for NEW and new");
  if (create_word) return 0;

  const Text& text = parsed.command_text;
  Require(std::string(text.bytes, text.length) == word1, "the command text is word 1");
  const char letter = word1.empty() ? '\0' : word1[0];
  if (!In(letter, "ABCDRabcdr")) {
    Require(command == Command::kBadLetter, "a first byte that is no letter: kBadLetter");
    return 0;
  }
  Require(parsed.option_letter == letter, "the option letter is the first byte");
  const size_t month_at = In(letter, "ABCabc") ? 6 : 2;
  const uint8_t month = ReferenceField(word1, month_at);
  const uint8_t day = ReferenceField(word1, month_at + 2);
  Require(parsed.month_number == month && parsed.day_number == day,
          "month and day from their fixed positions");
  int day_index = -1;
  const int report = ReferenceReport(month, day, &day_index);
  Require(DateReport(month, day) == report, "DateReport agrees with the calendar");
  switch (command) {
    case Command::kBadMonth:
      Require(report == 3, "kBadMonth only for a bad month");
      break;
    case Command::kBadDay:
      Require(report == 4, "kBadDay only for a bad day of a good month");
      break;
    case Command::kList:
    case Command::kAdd:
    case Command::kDelete:
      Require(report == 0, "a command goes on only with a valid date");
      Require((command == Command::kList) == In(letter, "Rr"), "kList for R and r");
      Require((command == Command::kAdd) == In(letter, "ABCabc"), "kAdd for A, B and C");
      Require((command == Command::kDelete) == In(letter, "Dd"), "kDelete for D and d");
      Require(parsed.day_index >= 0 && parsed.day_index <= 365, "the day index within the file");
      Require(parsed.day_index == DayIndexOf(month, day), "the day index is DayIndexOf the date");
      Require(parsed.day_index == day_index, "the day index counts the days of a leap year");
      break;
    default:
      Require(false, "a valid letter gives a date result or a command");
  }
  return 0;
}
