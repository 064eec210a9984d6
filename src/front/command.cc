#include "front/command.h"

#include "platform/cp932.h"
#include "platform/words.h"
#include "services/numbers.h"
#include "store/calendar.h"

Text CommandText;
char OptionLetter;
uint8_t MonthNumber;
uint8_t DayNumber;
int16_t DayIndex;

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

// The position after the separator at the given position of CommandText. The separator's byte is
// any byte; when it is a CP932 lead byte followed by a trail byte, the two are one full-width
// separator (a full-width colon or comma), so that no stray trail byte begins the field.
int AfterSeparator(int at) {
  const TextField pair = FieldOf(CommandText, at, 2);
  const bool full_width = pair.length == 2 &&
                          IsCp932LeadByte(static_cast<unsigned char>(pair.bytes[0])) &&
                          IsCp932TrailByte(static_cast<unsigned char>(pair.bytes[1]));
  return at + (full_width ? 2 : 1);
}

int32_t FieldNumber(int first, int width) {
  const TextField field = FieldOf(CommandText, first, width);
  return ToNumberOrZero(field.bytes, field.length);
}

// The number in the field of CommandText at 1-based byte positions first and first + 1, fewer
// bytes where the word ends; low 8 bits.
uint8_t DateField(int first) {
  return static_cast<uint8_t>(FieldNumber(first, 2));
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

Command ParseCommand() {
  if (WordCount() < 1) return Command::kUsage;
  const WordBytes first = Word(1);
  if (IsCreateWord(first)) return Command::kCreate;
  // No command letter is a dash, so these two words take nothing from the commands.
  if (IsWord(first, "--help")) return Command::kUsage;
  if (IsWord(first, "--version")) return Command::kVersion;

  CommandText.length = 0;
  AppendToText(CommandText, first.bytes, first.length);
  OptionLetter = CommandText.length > 0 ? CommandText.bytes[0] : '\0';
  if (CommandText.length == 0 || !IsValidLetter(OptionLetter)) return Command::kBadLetter;

  const int month_at = IsAddLetter(OptionLetter) ? kAddMonthAt : kListMonthAt;
  MonthNumber = DateField(month_at);
  DayNumber = DateField(month_at + 2);
  const ReportCode report = DateReport(MonthNumber, DayNumber);
  if (report == kReportBadMonth) return Command::kBadMonth;
  if (report == kReportBadDay) return Command::kBadDay;
  DayIndex = DayIndexOf(MonthNumber, DayNumber);
  if (IsListLetter(OptionLetter)) return Command::kList;
  return IsAddLetter(OptionLetter) ? Command::kAdd : Command::kDelete;
}

SlotCategory AddCategory() {
  return CategoryOfLetter(OptionLetter);
}

int16_t AddYear() {
  return static_cast<int16_t>(FieldNumber(kAddYearAt, 4));
}

// The add command joins further words after a space each, so no more than TextCapacity of them
// fill the text: word 1 and those are among the words kept, each as far as a text holds it.
static_assert(kKeptWords >= 1 + TextCapacity);
static_assert(kKeptBytes >= TextCapacity);

void JoinEntryText() {
  const TextField first = FieldOf(CommandText, AfterSeparator(kAddSeparatorAt), SlotTextBytes);
  Text joined;
  joined.length = 0;
  AppendToText(joined, first.bytes, first.length);
  for (int k = 2; k <= WordCount() && joined.length < TextCapacity; ++k) {
    const WordBytes word = Word(k);
    AppendToText(joined, " ", 1);
    AppendToText(joined, word.bytes, word.length);
  }
  CommandText = joined;
}

int16_t DeleteOrdinal() {
  return static_cast<int16_t>(FieldNumber(AfterSeparator(kDeleteSeparatorAt), TextCapacity));
}
