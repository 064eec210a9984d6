#include "front/dispatch.h"

#include "front/command.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "platform/words.h"
#include "services/messages.h"
#include "services/run_end.h"
#include "store/add.h"
#include "store/day_book_file.h"
#include "store/delete.h"
#include "store/journal.h"
#include "store/list.h"
#include "store/regroup.h"

namespace {

// The program waits for the lock after its notice on the console, reports 5 for a data file that
// cannot be opened, whatever the cause, and 9 for one replaced under its name that the change
// cannot be carried over to.
void ReportNotFound(uint16_t) {
  ReportAndExit(kReportNotFound);
}
void ReportReplaced() {
  ReportAndExit(kReportBookReplaced);
}
constexpr BookOpening kOpening = {WaitingNotice, ReportNotFound, ReportReplaced};

}  // namespace

void RunKalvet(int argc, char** argv) {
  StartPlatform();
  SetNoJournalNotice(NoJournalNotice);
  if (!IntakeWords(argc, argv)) ReportAndExit(kReportUnconvertible);
  const Command command = ParseCommand();
  // The usage screen, a report on the command words and a list are produced whole with nothing
  // to wait for between their statements (a list shows what it has before it waits for another
  // run's lock): each reaches the terminal in one write.
  if (command != Command::kAdd && command != Command::kDelete && command != Command::kCreate) {
    HoldConsole();
  }
  if (command == Command::kUsage) ReportAndExit(kReportUsage);
  if (command == Command::kVersion) {
    VersionLine();
    EndRun(0);
  }
  if (command == Command::kCreate) {
    Banner();
    CreateDayBookFile();  // ends the run
  }
  if (command == Command::kBadLetter) ReportAndExit(kReportBadLetter);

  // The list and delete commands show the banner before anything else, date errors included.
  if (!IsAddLetter(OptionLetter)) Banner();
  if (command == Command::kBadMonth) ReportAndExit(kReportBadMonth);
  if (command == Command::kBadDay) ReportAndExit(kReportBadDay);

  if (command == Command::kAdd || command == Command::kDelete) {
    OpenDayBookFile(FileAccess::kReadWrite, FileLock::kExclusive, kOpening);
    ReadDayRecord(DayIndex);
    if (command == Command::kAdd) {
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
    OpenDayBookFile(FileAccess::kReadOnly, FileLock::kShared, kOpening);
    ReadDayRecord(DayIndex);
    ListDay(MonthNumber, DayNumber);
  }
  // After a change on the disk, a close that fails cannot undo it: the run ends as it succeeded.
  CloseDayBookFile(kCheckClose);
  EndRun(0);
}
