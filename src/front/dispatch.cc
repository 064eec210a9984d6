#include "front/dispatch.h"

#include "front/command.h"
#include "platform/platform.h"
#include "run/messages.h"
#include "run/run_end.h"
#include "store/add.h"
#include "store/day_book_file.h"
#include "store/delete.h"
#include "store/journal.h"
#include "store/list.h"
#include "store/regroup.h"

namespace {

// Opens the data file with the lock, waiting for it while another run holds it, after saying so;
// report 5 when the file cannot be opened, whatever the cause.
void OpenOrReport(FileAccess access, FileLock lock) {
  OpenResult result = OpenDayBookFile(access, lock);
  if (result == OpenResult::kBusy) {
    WaitingNotice();
    result = WaitForDayBookFile(lock) ? OpenResult::kOpen : OpenResult::kFailed;
  }
  if (result == OpenResult::kFailed) ReportAndExit(kReportNotFound);
}

}  // namespace

void RunKalvet(int argc, char** argv) {
  StartPlatform();
  SetNoJournalNotice(NoJournalNotice);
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
    OpenOrReport(FileAccess::kReadWrite, FileLock::kExclusive);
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
    // The list only reads: a read-only book, or one on a read-only disk, can be listed.
    OpenOrReport(FileAccess::kReadOnly, FileLock::kShared);
    ReadDayRecord(DayIndex);
    ListDay(MonthNumber, DayNumber);
  }
  CloseDayBookFile(kCheckClose);
  EndRun(0);
}
