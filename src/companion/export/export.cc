/*
 * Turns a command line into an export of a day book's notes on standard output. ParseOptions
 * collects the choices, OpenOutputCharset and WindowOf check them and settle the character set and
 * the days, and RunExport then opens the book, reads its records and hands those in the window to
 * the chosen format's day function. The run carries the charset, window, records and output buffer
 * between these steps. Options are checked before the book is opened, so a wrong command line is
 * reported ahead of a bad book.
 */
#include "companion/export/export.h"

#include <cstring>

#include "companion/base/book.h"
#include "companion/base/check_places.h"
#include "companion/base/companion_report.h"
#include "companion/base/note_text.h"
#include "companion/base/options.h"
#include "companion/base/output.h"
#include "companion/writers/export_format.h"
#include "platform/charset.h"
#include "platform/companion.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "services/numbers.h"
#include "store/calendar.h"
#include "store/day_book_file.h"
#include "store/window.h"

namespace {

constexpr HelpText kHelp = {
    Translatable("Usage: kalvet-export [--format=text|csv|ics|json] [--from=MMDD --days=N]\n"
                 "                     [--encoding=NAME] [--bom] [--book=FILE | FILE]\n"),
    Translatable("Writes the notes of the day book FILE (KALVET.DAT if none is named) to standard\n"
                 "output, the days in calendar order, each day's notes numbered as kalvet lists "
                 "them.\n"),
    kHelpGap,
    Translatable(
        "  --format=text    one note a line: month-day, category, number, year, text (the\n"
        "                   default)\n"),
    Translatable(
        "  --format=csv     CSV (RFC 4180) with the columns month,day,category,number,year,text\n"),
    Translatable(
        "  --format=ics     iCalendar (RFC 5545), in UTF-8: a yearly all-day event for each note\n"
        "                   (a February 29 note falls on February 28 in common years); what\n"
        "                   calendars cannot show is kept in X-KALVET- properties\n"),
    Translatable(
        "  --format=json    JSON (RFC 8259), in UTF-8: an array of notes, each with month, day,\n"
        "                   category, number, year and text\n"),
    Translatable("  --from=MMDD      only the days from MMDD on; --from=today starts today\n"),
    Translatable("  --days=N         only N days (one day if only --from is given, from today if "
                 "only\n"
                 "                   --days is)\n"),
    Translatable("  --encoding=NAME  write in the character set NAME (an iconv name such as CP932 "
                 "or\n"
                 "                   EUC-JP) instead of the locale's; only UTF-8 keeps control\n"
                 "                   characters, as the pictures U+2400 to U+2421\n"),
    Translatable(
        "  --bom            begin with a UTF-8 byte order mark, for spreadsheets that need one\n"
        "                   to read UTF-8 (text and csv in UTF-8 only)\n"),
    Translatable("  --book=FILE      the day book FILE, as the operand names it\n"),
    Translatable("  -h, --help       show this help and exit\n"),
    Translatable("  --version        show the version and exit\n"),
};

// The text of --from and --days is kept as given and first checked in WindowOf. ParseOptions
// returns with format and common.file set, so later code tests neither for null.
struct ExportOptions {
  const ExportFormat* format;
  const char* from;  // MMDD or "today", or null
  const char* days;  // or null
  bool bom;
  CommonOptions common;
};

// A number of days: decimal digits, at least 1; more than the book has means all of them.
int ParseDays(const char* text) {
  int days = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    // A sign, a space or a letter makes the whole text invalid, even after the count has reached
    // its cap. Empty text skips the loop and gives 0 too, which WindowOf refuses.
    if (*c < '0' || *c > '9') return 0;
    days = days * 10 + (*c - '0');
    // Capping after each digit, not at the end, keeps days * 10 from overflowing however many
    // digits follow.
    if (days > DaysPerFile) days = DaysPerFile;
  }
  return days;
}

void WindowOf(const ExportOptions& options, DayWindow* window) {
  if (options.from == nullptr && options.days == nullptr) {
    MakeWindow(0, DaysPerFile, true, window);
    return;
  }
  int first;
  bool count_february_29 = true;
  // --days alone starts today, just as --from=today does. The word must be in lower case; other
  // spellings go to ParseMonthDay.
  if (options.from == nullptr || strcmp(options.from, "today") == 0) {
    const CivilDate today = LocalToday();
    first = BookDayIndex(today.month, today.day);
    // In a year without February 29 its notes still come up, but the window reaches as many
    // days of the calendar ahead as it was asked for.
    count_february_29 = IsLeapYear(today.year);
  } else {
    first = ParseMonthDay(options.from);
    if (first < 0) {
      UsageError(Translate("--from=%s: not a day of the year (MMDD, or today)"), options.from);
    }
  }
  // Stays 1 when only --from is given: --from=0501 exports May 1 alone.
  int days = 1;
  if (options.days != nullptr) {
    days = ParseDays(options.days);
    if (days < 1) {
      UsageError(Translate("--days=%s: not a number of days from 1 on"), options.days);
    }
  }
  MakeWindow(first, days, count_february_29, window);
}

// The first row is the default format, and the order here is the order in which the error message
// lists the names.
const ExportFormat* const kFormats[] = {&kTextFormat, &kCsvFormat, &kIcsFormat, &kJsonFormat};

// "text, csv, ics, json", for the messages.
struct FormatList {
  // The names joined by ", " take 20 characters now; a longer table must still leave room for the
  // terminator.
  char text[64];
};
FormatList ListOfFormats() {
  // Zeroed as a whole, so the text is terminated without writing a terminator after the last name.
  FormatList list{};
  size_t at = 0;
  for (const ExportFormat* format : kFormats) {
    if (at > 0) {
      memcpy(list.text + at, ", ", 2);
      at += 2;
    }
    const size_t length = strlen(format->name);
    memcpy(list.text + at, format->name, length);
    at += length;
  }
  return list;
}

// A format's name in any case: csv, CSV, Csv.
bool NamesFormat(const char* value, const char* name) {
  for (; *name != '\0'; ++value, ++name) {
    // Only value is lowered, so the names in the table must be in lower case to match.
    const char c = *value >= 'A' && *value <= 'Z' ? static_cast<char>(*value - 'A' + 'a') : *value;
    // Also stops at the end of a shorter value: for "cs" the terminator differs from the "v" of
    // "csv", so nothing past it is read.
    if (c != *name) return false;
  }
  // Refuses a value that goes on after the name, such as "csvx".
  return *value == '\0';
}

const ExportFormat* FormatNamed(const char* value) {
  for (const ExportFormat* format : kFormats) {
    if (NamesFormat(value, format->name)) return format;
  }
  // The temporary list lives until the end of this full expression, so its text is valid
  // throughout the call.
  UsageError(Translate("unknown format '%1$s': one of %2$s"), value, ListOfFormats().text);
}

ExportOptions ParseOptions(int argc, char** argv) {
  ExportOptions options = {kFormats[0], nullptr, nullptr, false, {nullptr, nullptr}};
  CommandLine line;
  StartCommandLine(line, argc, argv);
  for (CommandWord word = NextWord(line); word.kind != WordKind::kEnd; word = NextWord(line)) {
    if (IsOption(word, "format")) {
      options.format = FormatNamed(TakeValue(line, word));
    } else if (IsOption(word, "from")) {
      options.from = TakeValue(line, word);
    } else if (IsOption(word, "days")) {
      options.days = TakeValue(line, word);
    } else if (IsOption(word, "bom") && word.value == nullptr) {
      // Reached only for a bare --bom; one with a value falls through to TakeCommonWord.
      options.bom = true;
    } else if (IsOption(word, "book")) {
      const char* book = TakeValue(line, word);
      // common.file is still null unless a book has been named, so a second --book, or a --book
      // after the operand, ends here.
      if (options.common.file != nullptr) UsageError(Translate("more than one FILE: '%s'"), book);
      options.common.file = book;
    } else {
      TakeCommonWord(line, word, kHelp, options.common);
    }
  }
  // Filled in only after the loop, since a default set earlier would make --book look like a
  // second FILE.
  if (options.common.file == nullptr) options.common.file = DayBookFileName;
  return options;
}

OutputCharset OpenOutputCharset(const ExportOptions& options) {
  const char* name = options.common.encoding;
  if (options.format->utf8_only) {
    // Naming UTF-8 for such a format is redundant but accepted; only another character set is
    // refused.
    if (name != nullptr && !NamesUtf8(name)) {
      UsageError(Translate("--encoding=%1$s: %2$s is always written in UTF-8"), name,
                 options.format->name);
    }
    if (options.bom) {
      UsageError(Translate("--bom: %s is written without a byte order mark"), options.format->name);
    }
    name = "UTF-8";
  }
  if (name == nullptr) name = FileCharset();
  OutputCharset charset;
  // The call with two arguments is a different function from this one, not a recursion.
  RequireCharset(OpenOutputCharset(name, &charset), name);
  SetOutputCharset(name);
  // Tested only now because the kind is known once the charset is open, whether its name came from
  // --encoding or from FileCharset.
  if (options.bom && charset.kind != OutputKind::kUtf8) {
    UsageError(Translate("--bom: a byte order mark is for UTF-8, not for %s"), name);
  }
  return charset;
}

void EmitText(Output& out, const char* text) {
  Emit(out, text, static_cast<int>(strlen(text)));
}

}  // namespace

void RunExport(int argc, char** argv) {
  StartCompanion();
  NameCompanion("kalvet-export");
  const ExportOptions options = ParseOptions(argc, argv);
  const ExportFormat& format = *options.format;
  // Static because the output buffer alone is over 64 KiB, too much to put on the stack lightly.
  // Static storage also starts zeroed, so out.buffered begins at 0 without being set.
  static ExportRun run;
  run.charset = OpenOutputCharset(options);
  WindowOf(options, &run.window);

  FileStatus facts;
  DayBook book = OpenBook(options.common.file, BookUse::kExport, &facts);
  // Needs the facts OpenBook filled in: the stamp comes from the book's modification time, not
  // from the time of the export.
  run.ics = IcsEventLinesOf(IcsStampOf(facts.modified));
  // Must be the first bytes written, ahead of the format's head. OpenOutputCharset has already
  // refused --bom for anything but UTF-8 output.
  if (options.bom) EmitText(run.out, "\xEF\xBB\xBF");
  EmitText(run.out, format.head);
  // Fills the records of the whole book, whatever the window, so the loop can pick them by day
  // index.
  ReadAllDayRecords(book, run.records);
  for (int i = 0; i < run.window.count; ++i) {
    // The window holds day indexes in output order; i is a position in the window, while day
    // selects the record.
    const int day = run.window.days[i];
    format.day(run, day, run.records[day]);
  }
  EmitText(run.out, format.tail);
  CloseDayBook(book, kCheckExportClose);
  // Writes what is still buffered; ending the process without it would lose the end of the export.
  // A failed write ends the run inside this call, so the line below is reached only after a
  // successful one.
  FlushOutput(run.out);
  EndProcess(0);
}
