#include "front/dispatch.h"

#include "front/command.h"
#include "platform/platform.h"
#include "run/messages.h"
#include "run/run_end.h"
#include "store/add.h"
#include "store/day_book_file.h"
#include "store/delete.h"
#include "store/list.h"
#include "store/regroup.h"

void RunKalvet(int argc, char** argv) {
  StartPlatform();
  if (!IntakeWords(argc, argv)) ReportAndExit(kReportUnconvertible);
  const Command command = ParseCommand();
  if (command == Command::kUsage) ReportAndExit(kReportUsage);
  if (command == Command::kCreate) {
    Banner();
    CreateDayBookFile();  // ends the run
  }
  if (command == Command::kBadLetter) ReportAndExit(kReportBadLetter);

  // The list and delete commands show the banner before anything else, date errors included.
  if (!IsAddLetter(OptionLetter)) Banner();
  if (command == Command::kBadMonth) ReportAndExit(kReportBadMonth);
  if (command == Command::kBadDay) ReportAndExit(kReportBadDay);

  if (command == Command::kModify) {
    if (!OpenDayBookFile(FileLock::kExclusive)) ReportAndExit(kReportNotFound);
    ReadDayRecord(DayIndex);
    if (IsAddLetter(OptionLetter)) {
      const SlotCategory category = AddCategory();
      const int16_t year = AddYear();
      JoinEntryText();
      AddEntry(category, year, CommandText);
    } else {
      DeleteEntry(DeleteOrdinal(), MonthNumber, DayNumber);
    }
    RegroupSlots();
    WriteDayRecord(DayIndex);
  } else {
    if (!OpenDayBookFile(FileLock::kShared)) ReportAndExit(kReportNotFound);
    ReadDayRecord(DayIndex);
    ListDay(MonthNumber, DayNumber);
  }
  CloseDayBookFile(kCheckClose);
  EndRun(0);
}
