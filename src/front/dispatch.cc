#include "front/dispatch.h"

#include "front/console.h"
#include "front/globals.h"
#include "front/messages.h"
#include "platform/platform.h"
#include "store/add.h"
#include "store/day_book_file.h"
#include "store/delete.h"
#include "store/list.h"
#include "store/regroup.h"

namespace {

// DayIndex of the first day of each month in a leap year; index 0 is unused.
constexpr int16_t MonthStartTable[13] = {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

bool IsIn(char letter, const char* set) {
  for (; *set != '\0'; ++set) {
    if (*set == letter) return true;
  }
  return false;
}

bool IsCreateWord(const WordBytes& word) {
  return word.length == 3 &&
         ((word.bytes[0] == 'N' && word.bytes[1] == 'E' && word.bytes[2] == 'W') ||
          (word.bytes[0] == 'n' && word.bytes[1] == 'e' && word.bytes[2] == 'w'));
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

int DateReport(uint8_t month, uint8_t day) {
  if (month < 1 || month > 12) return 3;
  if (day < 1) return 4;
  switch (month) {
    case 2:
      return day > 29 ? 4 : 0;
    case 4:
    case 6:
    case 9:
    case 11:
      return day > 30 ? 4 : 0;
    default:
      return day > 31 ? 4 : 0;
  }
}

int16_t DayIndexOf(uint8_t month, uint8_t day) {
  return static_cast<int16_t>(MonthStartTable[month] + day - 1);
}

uint8_t DateField(int first) {
  const TextField field = FieldOf(CommandText, first, 2);
  return static_cast<uint8_t>(ToNumberOrZero(field.bytes, field.length));
}

Command ParseCommand() {
  if (WordCount() < 1) return Command::kUsage;
  const WordBytes first = Word(1);
  if (IsCreateWord(first)) return Command::kCreate;

  CommandText.length = 0;
  AppendToText(CommandText, first.bytes, first.length);
  OptionLetter = CommandText.length > 0 ? CommandText.bytes[0] : '\0';
  if (CommandText.length == 0 || !IsValidLetter(OptionLetter)) return Command::kBadLetter;

  const int month_at = IsAddLetter(OptionLetter) ? 6 : 2;
  MonthNumber = DateField(month_at);
  DayNumber = DateField(month_at + 2);
  const int report = DateReport(MonthNumber, DayNumber);
  if (report == 3) return Command::kBadMonth;
  if (report == 4) return Command::kBadDay;
  DayIndex = DayIndexOf(MonthNumber, DayNumber);
  return IsListLetter(OptionLetter) ? Command::kList : Command::kModify;
}

void RunKalvet(int argc, char** argv) {
  StartPlatform();
  if (!IntakeWords(argc, argv)) ReportAndExit(8);
  const Command command = ParseCommand();
  switch (command) {
    case Command::kUsage:
      ReportAndExit(1);
    case Command::kCreate:
      Banner();
      CreateDayBookFile();
    case Command::kBadLetter:
      ReportAndExit(2);
    default:
      break;
  }
  // The list and delete commands show the banner before anything else, date errors included.
  if (!IsAddLetter(OptionLetter)) Banner();
  if (command == Command::kBadMonth) ReportAndExit(3);
  if (command == Command::kBadDay) ReportAndExit(4);

  if (command == Command::kModify) {
    if (!OpenDayBookFile(FileLock::kExclusive)) ReportAndExit(5);
    ReadDayRecord(DayIndex);
    if (IsAddLetter(OptionLetter)) {
      AddEntry();
    } else {
      DeleteEntry();
    }
    RegroupSlots();
    WriteDayRecord(DayIndex);
  } else {
    if (!OpenDayBookFile(FileLock::kShared)) ReportAndExit(5);
    ReadDayRecord(DayIndex);
    ListDay();
  }
  CloseDayBookFile();
  CheckIo(kCheckClose);
  EndRun(0);
}
