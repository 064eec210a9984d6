#include "front/dispatch.h"

#include "front/command.h"
#include "front/delete.h"
#include "front/list.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "platform/words.h"
#include "services/messages.h"
#include "services/run_end.h"
#include "store/add.h"
#include "store/check_places.h"
#include "store/day_book_file.h"
#include "store/regroup.h"

namespace {

// The program waits for the lock after its notice on the console, reports 5 for a data file that
// cannot be opened, whatever the cause, and 9 for one replaced under its name that the change
// cannot be carried over to.
void SayWaiting(const void*) {
  WaitingNotice();
}
void SayNoJournal(const void*) {
  NoJournalNotice();
}
void ReportNotFound(const void*, uint16_t) {
  ReportAndExit(kReportNotFound);
}
void ReportReplaced(const void*) {
  ReportAndExit(kReportBookReplaced);
}
// The book in the current directory; the list only reads: a read-only book, or one on a
// read-only disk, can be listed.
DayBookOpening Opening(FileAccess access, FileLock lock, JournalWorkspace* journal_workspace) {
  return {.name = DayBookFileName,
          .access = access,
          .lock = lock,
          .never_repair = false,
          .context = nullptr,
          .waiting_notice = SayWaiting,
          .no_journal_notice = SayNoJournal,
          .report_failure = ReportNotFound,
          .report_replaced = ReportReplaced,
          .io_failure_ending = kRuntimeErrorEnding,
          .journal_workspace = journal_workspace};
}
DayBookOpening ChangeOpening(JournalWorkspace* journal_workspace) {
  return Opening(FileAccess::kReadWrite, FileLock::kExclusive, journal_workspace);
}
DayBookOpening ListOpening(JournalWorkspace* journal_workspace) {
  return Opening(FileAccess::kReadOnly, FileLock::kShared, journal_workspace);
}

}  // namespace

void RunKalvet(int argc, char** argv) {
  // The run's one journal workspace. A change of kalvet's journals one day, but a journal of a
  // whole book that a companion command left must be read whole to be checked and rolled back.
  static JournalWorkspace journal_workspace;
  // The command words, which the parse and the add's note text read.
  static CommandWords words;
  StartPlatform();
  if (!IntakeWords(argc, argv, &words)) ReportAndExit(kReportUnconvertible);
  const ParsedCommand parsed = ParseCommand(words);
  const Command command = parsed.command;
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
    CreateDayBook(ChangeOpening(&journal_workspace));  // ends the run
  }
  if (command == Command::kBadLetter) ReportAndExit(kReportBadLetter);

  // The list and delete commands show the banner before anything else, date errors included.
  if (!IsAddLetter(parsed.option_letter)) Banner();
  if (command == Command::kBadMonth) ReportAndExit(kReportBadMonth);
  if (command == Command::kBadDay) ReportAndExit(kReportBadDay);

  DayRecord record;
  if (command == Command::kAdd || command == Command::kDelete) {
    DayBook book = OpenDayBook(ChangeOpening(&journal_workspace));
    ReadDayRecord(book, parsed.day_index, &record);
    const DayRecord as_read = record;
    if (command == Command::kAdd) {
      const Text text = JoinEntryText(parsed, words);
      if (!AddNote(record, parsed.add_category, parsed.add_year, text)) {
        CloseDayBook(book, kCheckCloseFullDay);
        ReportAndExit(kReportDayFull);
      }
    } else {
      DeleteEntry(record, parsed.delete_ordinal, parsed.month_number, parsed.day_number);
    }
    RegroupSlots(record);
    WriteDayRecords(book, &record, &as_read, &parsed.day_index, 1);
    // After a change on the disk, a close that fails cannot undo it: the run ends as it succeeded.
    CloseDayBook(book, kCheckClose);
  } else {
    DayBook book = OpenDayBook(ListOpening(&journal_workspace));
    ReadDayRecord(book, parsed.day_index, &record);
    ListDay(record, parsed.month_number, parsed.day_number);
    CloseDayBook(book, kCheckClose);
  }
  EndRun(0);
}
