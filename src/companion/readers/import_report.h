// What kalvet-import tells on standard error while it reads: problems, which refuse the import,
// at most 20 of them with their places (the first always), then one line with how many more; and
// notices of texts that were cut, also at most 20, which do not.
#pragma once

#include <cstdint>

#include "companion/base/companion_report.h"
#include "companion/readers/incoming.h"

constexpr int kShownProblems = 20;

// A code point named as "U+XXXX", with four to six hexadecimal digits, and its terminator.
struct CodeName {
  char text[12];
};
CodeName CodeNameOf(uint32_t code);

// What a run has told so far: the problems, of which the first kShownProblems are shown, and the
// notices, shown so too. The run owns it, zeroed at its start.
struct ImportReport {
  int problems;
  int shown_problems;  // told, or counted as if told: those beyond kShownProblems are not shown
  int notices;
};

// A problem at where (a file) and line (0: none).
// The message is a translated format and its values, as Complain takes them.
void ReportProblem(ImportReport& report, const char* where, int64_t line, const char* format,
                   const char* first, const char* second = nullptr);
// A problem told already, or one like the one before, that is only counted.
void CountProblem(ImportReport& report);

// A character of a text stored other than it was written, as a notice.
void ReportChange(ImportReport& report, const char* where, int64_t line, IncomingChange change,
                  uint32_t code);
// The notices a reader kept for the input where, and those it only counted.
void ReportIncomingNotices(ImportReport& report, const char* where, const IncomingNotes& notes);

// The problems a reader kept for the input where, and those it only counted, then its notices.
void ReportIncomingProblems(ImportReport& report, const char* where, const IncomingNotes& notes);

// A notice that is no problem: the import goes on.
void ReportNotice(ImportReport& report, const char* where, int64_t line, const char* format,
                  const char* first = nullptr);

// The lines of how many problems and notices were not shown, if any.
void ReportWhatWasNotShown(const ImportReport& report);
