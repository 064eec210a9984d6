/*
 * Turns the faults and changes that the readers kept in IncomingNotes into translated messages,
 * and keeps the run's totals in ImportReport. Each kept problem gets its text by its fault and
 * passes through ReportProblem to Show, which prints only while its counter is below
 * kShownProblems but counts on regardless; notices take the same way with a counter of their own.
 * Entries that a reader counted but had no room to keep are added to the totals afterwards.
 * ReportWhatWasNotShown works from those totals, so it belongs after the last input.
 */
#include "companion/readers/import_report.h"

#include "platform/companion.h"
#include "services/numbers.h"

namespace {

// Indexed by the value of NoteField, which starts at 1, hence the empty first entry; the order
// must follow that enum. A code beyond the table gives an empty string.
const char* FieldName(uint32_t field) {
  static constexpr const char* kNames[] = {"", "month", "day", "category", "year", "text", "bytes"};
  return field < sizeof kNames / sizeof kNames[0] ? kNames[field] : "";
}

// The caller's count goes up even when nothing is printed, so count less kShownProblems is later
// the number held back.
void Show(const char* where, int64_t line, const char* format, const char* first,
          const char* second, int& count) {
  if (count < kShownProblems) Complain(where, line, format, first, second);
  ++count;
}

}  // namespace

CodeName CodeNameOf(uint32_t code) {
  CodeName name = {"U+"};
  // Four digits at least, the highest first: 1F600h takes five, shifted by 16, 12, 8, 4 and 0
  // bits, giving "U+1F600". Six digits, the prefix and the terminator take 9 of the 12 bytes.
  const int digits = code > 0xFFFF ? (code > 0xFFFFF ? 6 : 5) : 4;
  for (int i = 0; i < digits; ++i)
    name.text[2 + i] = kUpperHexDigits[(code >> (4 * (digits - 1 - i))) & 0xF];
  name.text[2 + digits] = '\0';
  return name;
}

namespace {

const char* BadFieldText(uint32_t field) {
  switch (field) {
    case kFieldMonth:
      return Translate("the month is no whole number from 1 to 12");
    case kFieldDay:
      return Translate("the day is no whole number from 1 to 31");
    case kFieldCategory:
      return Translate("the category is none of A, B and C, nor a number from 1 to 255");
    case kFieldYear:
      return Translate("the year is no whole number from -32768 to 32767");
    case kFieldText:
      return Translate("the text is no string");
    // kFieldBytes comes here, as would a code that names no field.
    default:
      return Translate("X-KALVET-BYTES holds no bytes in hexadecimal, 60 at most");
  }
}

}  // namespace

void ReportProblem(ImportReport& report, const char* where, int64_t line, const char* format,
                   const char* first, const char* second) {
  Show(where, line, format, first, second, report.shown_problems);
  // Counted apart from shown_problems: CountProblem raises this total alone, so what it counts
  // never appears among the problems "not shown".
  ++report.problems;
}

void CountProblem(ImportReport& report) {
  ++report.problems;
}

void ReportIncomingProblems(ImportReport& report, const char* where, const IncomingNotes& notes) {
  // problem_count goes on past the array's capacity, so the loop must stop at the entries that
  // were stored.
  const int kept = notes.problem_count < kIncomingProblemCapacity ? notes.problem_count
                                                                  : kIncomingProblemCapacity;
  for (int i = 0; i < kept; ++i) {
    const IncomingProblem& problem = notes.problems[i];
    const int64_t line = problem.line;
    switch (problem.fault) {
      case IncomingFault::kNotUtf8:
        ReportProblem(report, where, line, Translate("bytes that are not valid UTF-8"), nullptr);
        break;
      case IncomingFault::kNoColon:
        ReportProblem(report, where, line, Translate("a line without the ':' before its value"),
                      nullptr);
        break;
      case IncomingFault::kBadDate:
        ReportProblem(report, where, line, Translate("a date that is no day of the calendar"),
                      nullptr);
        break;
      case IncomingFault::kBadNumber:
        ReportProblem(report, where, line, BadFieldText(problem.code), nullptr);
        break;
      case IncomingFault::kUnmatchedEnd:
        ReportProblem(report, where, line, Translate("an END or BEGIN out of place"), nullptr);
        break;
      case IncomingFault::kUnclosed:
        ReportProblem(report, where, line, Translate("the text ends inside a component it began"),
                      nullptr);
        break;
      case IncomingFault::kTooManyNotes:
        ReportProblem(report, where, line, Translate("more notes than a day book holds (%s)"),
                      DecimalOf(DaysPerFile * SlotsPerDay).text);
        break;
      case IncomingFault::kJsonSyntax:
        ReportProblem(report, where, line, Translate("not JSON as kalvet-export writes it"),
                      nullptr);
        break;
      case IncomingFault::kJsonField:
        ReportProblem(report, where, line, Translate("the note has no '%s'"),
                      FieldName(problem.code));
        break;
      case IncomingFault::kNoSuchDay:
        ReportProblem(report, where, line, Translate("no such day of the year"), nullptr);
        break;
      case IncomingFault::kNotInCharset:
        ReportProblem(report, where, line,
                      Translate("bytes that are no character of the set its CHARSET names"),
                      nullptr);
        break;
      case IncomingFault::kNone:
        break;
    }
  }
  // Those beyond the kept ones would have been told.
  report.problems += notes.problem_count - kept;
  // With 30 problems in a run's only input, 21 are kept and 20 printed; the loop leaves
  // shown_problems at 21, this adds 9, and the closing line tells of 10 more.
  report.shown_problems += notes.problem_count - kept;
  // The notices are told here too, so a caller that also calls ReportIncomingNotices for the same
  // notes would tell and count them twice.
  ReportIncomingNotices(report, where, notes);
}

void ReportChange(ImportReport& report, const char* where, int64_t line, IncomingChange change,
                  uint32_t code) {
  switch (change) {
    case IncomingChange::kTransliterated:
      // The CodeName is a temporary that lives until this call returns; its text must not be kept
      // longer.
      ReportNotice(report, where, line,
                   Translate("the text holds %s, which CP932 lacks; it is stored as its closest "
                             "form"),
                   CodeNameOf(code).text);
      break;
    case IncomingChange::kQuestionMark:
      ReportNotice(report, where, line,
                   Translate("the text holds %s, which CP932 lacks and has no close form for; it "
                             "is stored as '?'"),
                   CodeNameOf(code).text);
      break;
    case IncomingChange::kReplacement:
      ReportNotice(report, where, line,
                   Translate("the text holds U+FFFD, which stands for bytes that were no "
                             "character; it is stored as '?'"));
      break;
  }
}

void ReportIncomingNotices(ImportReport& report, const char* where, const IncomingNotes& notes) {
  const int kept =
      notes.notice_count < kIncomingProblemCapacity ? notes.notice_count : kIncomingProblemCapacity;
  for (int i = 0; i < kept; ++i) {
    const IncomingNotice& notice = notes.notices[i];
    ReportChange(report, where, notice.line, notice.change, notice.code);
  }
  // Notices raise no problem count, however many there are.
  report.notices += notes.notice_count - kept;
}

void ReportNotice(ImportReport& report, const char* where, int64_t line, const char* format,
                  const char* first) {
  Show(where, line, format, first, nullptr, report.notices);
}

void ReportWhatWasNotShown(const ImportReport& report) {
  if (report.shown_problems > kShownProblems) {
    Complain(nullptr, 0, Translate("%s more problems not shown"),
             DecimalOf(report.shown_problems - kShownProblems).text);
  }
  if (report.notices > kShownProblems) {
    Complain(nullptr, 0, Translate("%s more notices not shown"),
             DecimalOf(report.notices - kShownProblems).text);
  }
}
