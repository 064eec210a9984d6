// The program's fixed texts shown, and the one way a usage or error report leaves the program.
// The texts are written as UTF-8 in services/texts.txt; tools/make-texts makes their CP932 bytes,
// services/texts.h.
#pragma once

#include <cstdint>

enum ReportCode : int16_t {
  kNoReport = 0,             // nothing to report: the date check of a date that exists
  kReportUsage = 1,          // no command word: the usage screen
  kReportBadLetter = 2,      // the first byte is no command letter
  kReportBadMonth = 3,       // the month is not 1 to 12
  kReportBadDay = 4,         // the day does not exist in the month
  kReportNotFound = 5,       // the data file cannot be opened
  kReportDayFull = 6,        // the day holds 20 notes
  kReportNoEntry = 7,        // the delete ordinal names no note
  kReportUnconvertible = 8,  // a command word has no CP932 form
  kReportBookReplaced = 9,   // the data file was replaced under its name before the change
};

// "KALVET Ver1.00" and the credit: 32 bytes, a line end, then an empty line.
void Banner();

// The program's name and version, "KALVET Ver1.00", and a line end.
void VersionLine();

// Says why the run waits: another run holds the data file. One line, shown before the wait for
// the lock begins; once in a run, however many waits follow.
void WaitingNotice();

// Asks whether the note shown above is to be deleted, "削除してもよろしいですか？ [Y/N] ", and
// shows the question at once, without a line end; the caller checks the result, the error number
// of the console's write.
uint16_t DeleteQuestion();
// Says that a change is written without its rollback journal, which could not be made. One line,
// shown just before the record is written.
void NoJournalNotice();

// Writes the report's text and the bell and ends the run: status 0 for the usage screen, 1 for
// every report of a command that was not carried out. Closes nothing.
[[noreturn]] void ReportAndExit(ReportCode code);
