#include "front/command.h"

#include "platform/cp932.h"
#include "services/numbers.h"
#include "store/calendar.h"

namespace {

// Byte positions in word 1, counted from 1.
constexpr int kListMonthAt = 2;  // R and D: month 2 to 3, day 4 to 5
constexpr int kAddYearAt = 2;    // A, B, C: year 2 to 5, month 6 to 7, day 8 to 9
constexpr int kAddMonthAt = 6;
constexpr int kAddSeparatorAt = 10;    // the note text follows it
constexpr int kDeleteSeparatorAt = 6;  // the ordinal follows it

bool IsIn(char letter, const char* set) {
  for (; *set != '\0'; ++set) {
    if (*set == letter) return true;
  }
  return false;
}

bool IsWord(const WordBytes& word, const char* text) {
  int length = 0;
  while (text[length] != '\0') ++length;
  if (word.length != length) return false;
  for (int k = 0; k < length; ++k) {
    if (word.bytes[k] != text[k]) return false;
  }
  return true;
}

bool IsCreateWord(const WordBytes& word) {
  return word.length == 3 &&
         ((word.bytes[0] == 'N' && word.bytes[1] == 'E' && word.bytes[2] == 'W') ||
          (word.bytes[0] == 'n' && word.bytes[1] == 'e' && word.bytes[2] == 'w'));
}

// The position after the separator at the given position of word 1. The separator's byte is any
// byte; when it is a CP932 lead byte followed by a trail byte, the two are one full-width
// separator (a full-width colon or comma), so that no stray trail byte begins the field.
int AfterSeparator(const Text& command_text, int at) {
  const TextField pair = FieldOf(command_text, at, 2);
  const bool full_width = pair.length == 2 &&
                          IsCp932LeadByte(static_cast<unsigned char>(pair.bytes[0])) &&
                          IsCp932TrailByte(static_cast<unsigned char>(pair.bytes[1]));
  return at + (full_width ? 2 : 1);
}

int32_t FieldNumber(const Text& command_text, int first, int width) {
  const TextField field = FieldOf(command_text, first, width);
  return ToNumberOrZero(field.bytes, field.length);
}

// The number in the field of word 1 at 1-based byte positions first and first + 1, fewer bytes
// where the word ends; low 8 bits.
uint8_t DateField(const Text& command_text, int first) {
  return static_cast<uint8_t>(FieldNumber(command_text, first, 2));
}

}  // namespace

bool IsValidLetter(char letter) {
  return IsIn(letter, "ABCDRabcdr");
}
bool IsAddLetter(char letter) {
  return IsIn(letter, "ABCabc");
}
bool IsModifyLetter(char letter) {
  return IsIn(letter, "ABCDabcd");
}
bool IsListLetter(char letter) {
  return IsIn(letter, "Rr");
}

ReportCode DateReport(uint8_t month, uint8_t day) {
  if (month < 1 || month > 12) return kReportBadMonth;
  return IsBookDay(month, day) ? kNoReport : kReportBadDay;
}

int16_t DayIndexOf(uint8_t month, uint8_t day) {
  return BookDayIndex(month, day);
}

namespace {

// What the words ask for, with the fields of the parsed command that it takes from them.
Command Parse(const CommandWords& words, ParsedCommand& parsed) {
  if (WordCount(words) < 1) return Command::kUsage;
  const WordBytes first = Word(words, 1);
  if (IsCreateWord(first)) return Command::kCreate;
  // No command letter is a dash, so these two words take nothing from the commands.
  if (IsWord(first, "--help")) return Command::kUsage;
  if (IsWord(first, "--version")) return Command::kVersion;

  Text& text = parsed.command_text;
  AppendToText(text, first.bytes, first.length);
  const char letter = text.length > 0 ? text.bytes[0] : '\0';
  parsed.option_letter = letter;
  if (text.length == 0 || !IsValidLetter(letter)) return Command::kBadLetter;

  const bool add = IsAddLetter(letter);
  const int month_at = add ? kAddMonthAt : kListMonthAt;
  parsed.month_number = DateField(text, month_at);
  parsed.day_number = DateField(text, month_at + 2);
  if (add) {
    parsed.add_category = CategoryOfLetter(letter);
    parsed.add_year = static_cast<int16_t>(FieldNumber(text, kAddYearAt, 4));
  } else if (!IsListLetter(letter)) {
    parsed.delete_ordinal = static_cast<int16_t>(
        FieldNumber(text, AfterSeparator(text, kDeleteSeparatorAt), TextCapacity));
  }
  const ReportCode report = DateReport(parsed.month_number, parsed.day_number);
  if (report == kReportBadMonth) return Command::kBadMonth;
  if (report == kReportBadDay) return Command::kBadDay;
  parsed.day_index = DayIndexOf(parsed.month_number, parsed.day_number);
  if (IsListLetter(letter)) return Command::kList;
  return add ? Command::kAdd : Command::kDelete;
}

}  // namespace

ParsedCommand ParseCommand(const CommandWords& words) {
  ParsedCommand parsed{};
  parsed.command = Parse(words, parsed);
  return parsed;
}

// The add command joins further words after a space each, so no more than TextCapacity of them
// fill the text: word 1 and those are among the words kept, each as far as a text holds it.
static_assert(kKeptWords >= 1 + TextCapacity);
static_assert(kKeptBytes >= TextCapacity);

Text JoinEntryText(const ParsedCommand& command, const CommandWords& words) {
  const Text& text = command.command_text;
  const TextField first = FieldOf(text, AfterSeparator(text, kAddSeparatorAt), SlotTextBytes);
  Text joined;
  joined.length = 0;
  AppendToText(joined, first.bytes, first.length);
  for (int k = 2; k <= WordCount(words) && joined.length < TextCapacity; ++k) {
    const WordBytes word = Word(words, k);
    AppendToText(joined, " ", 1);
    AppendToText(joined, word.bytes, word.length);
  }
  return joined;
}
