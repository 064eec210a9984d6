#include "companion/export.h"

#include <cstring>

#include "companion/book.h"
#include "companion/csv.h"
#include "companion/ics.h"
#include "companion/note_text.h"
#include "companion/options.h"
#include "companion/output.h"
#include "companion/window.h"
#include "platform/charset.h"
#include "platform/companion.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "services/companion_report.h"
#include "services/numbers.h"
#include "store/calendar.h"
#include "store/day_book_file.h"

namespace {

constexpr const char* kUsage = Translatable(
    "Usage: kalvet-export [--format=text|csv|ics] [--from=MMDD --days=N] [--encoding=NAME]\n"
    "                     [FILE]\n"
    "Writes the notes of the day book FILE (KALVET.DAT if none is named) to standard\n"
    "output, the days in calendar order, each day's notes numbered as kalvet lists them.\n"
    "\n"
    "  --format=text    one note a line: month-day, category, number, year, text (the\n"
    "                   default)\n"
    "  --format=csv     CSV (RFC 4180) with the columns month,day,category,number,year,text\n"
    "  --format=ics     iCalendar (RFC 5545), in UTF-8: a yearly all-day event for each note\n"
    "  --from=MMDD      only the days from MMDD on; --from=today starts today\n"
    "  --days=N         only N days (one day if only --from is given, from today if only\n"
    "                   --days is)\n"
    "  --encoding=NAME  write in the character set NAME (an iconv name such as CP932 or\n"
    "                   EUC-JP) instead of the locale's\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n");

enum class Format { kText, kCsv, kIcs };

struct ExportOptions {
  Format format;
  const char* from;  // MMDD or "today", or null
  const char* days;  // or null
  CommonOptions common;
};

constexpr CheckPlace kCheckExportClose = 0x0320;

ExportOptions ParseOptions(int argc, char** argv) {
  ExportOptions options = {Format::kText, nullptr, nullptr, {nullptr, nullptr}};
  CommandLine line;
  StartCommandLine(line, argc, argv);
  for (CommandWord word = NextWord(line); word.kind != WordKind::kEnd; word = NextWord(line)) {
    if (IsOption(word, "format")) {
      const char* value = TakeValue(line, word);
      if (strcmp(value, "text") == 0) {
        options.format = Format::kText;
      } else if (strcmp(value, "csv") == 0) {
        options.format = Format::kCsv;
      } else if (strcmp(value, "ics") == 0) {
        options.format = Format::kIcs;
      } else {
        UsageError(Translate("unknown format '%s': text, csv or ics"), value);
      }
    } else if (IsOption(word, "from")) {
      options.from = TakeValue(line, word);
    } else if (IsOption(word, "days")) {
      options.days = TakeValue(line, word);
    } else {
      TakeCommonWord(line, word, kUsage, options.common);
    }
  }
  if (options.common.file == nullptr) options.common.file = DayBookFileName;
  return options;
}

OutputCharset OpenCharset(const ExportOptions& options) {
  const char* name = options.common.encoding;
  if (options.format == Format::kIcs) {
    if (name != nullptr && !NamesUtf8(name)) {
      UsageError(Translate("--encoding=%s: ics is always written in UTF-8"), name);
    }
    name = "UTF-8";
  }
  if (name == nullptr) name = LocaleCharset();
  OutputCharset charset;
  RequireCharset(OpenOutputCharset(name, &charset), name);
  return charset;
}

// A number of days: decimal digits, at least 1; more than the book has means all of them.
int ParseDays(const char* text) {
  int days = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    days = days * 10 + (*c - '0');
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
  int days = 1;
  if (options.days != nullptr) {
    days = ParseDays(options.days);
    if (days < 1) {
      UsageError(Translate("--days=%s: not a number of days from 1 on"), options.days);
    }
  }
  MakeWindow(first, days, count_february_29, window);
}

// ---- Pieces of a line

// "00" to "99", for numbers written two digits at a time.
struct DigitPairs {
  char pair[100][2];
};
constexpr DigitPairs MakeDigitPairs() {
  DigitPairs pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs.pair[i][0] = static_cast<char>('0' + i / 10);
    pairs.pair[i][1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr DigitPairs kDigitPairs = MakeDigitPairs();

char* PutTwoDigits(char* at, int value) {
  at[0] = kDigitPairs.pair[value][0];
  at[1] = kDigitPairs.pair[value][1];
  return at + 2;
}

// The decimal form of value, right-aligned with spaces in a field of width and never cut, as
// kalvet lists numbers; width 0 writes the digits alone.
char* PutAnyNumber(char* at, int value, int width) {
  const Decimal decimal = DecimalOf(value);
  for (int pad = decimal.length; pad < width; ++pad) *at++ = ' ';
  memcpy(at, decimal.text, static_cast<size_t>(decimal.length));
  return at + decimal.length;
}

// The same for the numbers of most lines, without a loop: a note's number of 1 to 99, a year of
// 1000 to 9999.
inline char* PutRight(char* at, int value, int width) {
  if (value >= 0 && value < 10 && width <= 2) {
    if (width == 2) *at++ = ' ';
    *at = static_cast<char>('0' + value);
    return at + 1;
  }
  if (value >= 10 && value < 100 && width <= 2) return PutTwoDigits(at, value);
  if (value >= 1000 && value < 10000 && width <= 4) {
    return PutTwoDigits(PutTwoDigits(at, value / 100), value % 100);
  }
  return PutAnyNumber(at, value, width);
}

char* PutDecimal(char* at, int value) {
  return PutRight(at, value, 0);
}

// A, B or C; a category byte that is none of them, found only in a damaged book, as its number.
char* PutCategory(char* at, SlotCategory category) {
  if (category >= 1 && category <= 3) {
    *at++ = CategoryLetter(category);
    return at;
  }
  return PutDecimal(at, category);
}

char* PutLiteral(char* at, const char* text) {
  const size_t length = strlen(text);
  memcpy(at, text, length);
  return at + length;
}

// ---- The formats

struct ExportRun {
  Format format;
  OutputCharset charset;
  char stamp[17];  // DTSTAMP: the book's last change, YYYYMMDDTHHMMSSZ
};

// "05-01 A  1 1968 text": fields that hold no space, then the text, which may.
void WriteTextLine(const ExportRun& run, const BookDay& day, const EntrySlot& slot, int ordinal) {
  char* at = OutputSpace();
  at = PutTwoDigits(at, day.month);
  *at++ = '-';
  at = PutTwoDigits(at, day.day);
  *at++ = ' ';
  at = PutCategory(at, slot.category);
  *at++ = ' ';
  at = PutRight(at, ordinal, 2);
  *at++ = ' ';
  at = PutRight(at, SlotYear(slot), 4);
  *at++ = ' ';
  at += ShowNoteText(run.charset, slot.text, SlotTextLength(slot), TextEscape::kNone, at);
  *at++ = '\n';
  Commit(at);
}

void WriteCsvRecord(const ExportRun& run, const BookDay& day, const EntrySlot& slot, int ordinal) {
  char* at = OutputSpace();
  at = PutDecimal(at, day.month);
  *at++ = ',';
  at = PutDecimal(at, day.day);
  *at++ = ',';
  at = PutCategory(at, slot.category);
  *at++ = ',';
  at = PutDecimal(at, ordinal);
  *at++ = ',';
  at = PutDecimal(at, SlotYear(slot));
  *at++ = ',';
  const bool quoted = CsvNeedsQuotes(slot.text, SlotTextLength(slot));
  if (quoted) *at++ = '"';
  at += ShowNoteText(run.charset, slot.text, SlotTextLength(slot), TextEscape::kCsv, at);
  if (quoted) *at++ = '"';
  *at++ = '\r';
  *at++ = '\n';
  Commit(at);
}

// The lines of an event around its values.
constexpr char kEventUid[] = "BEGIN:VEVENT\r\nUID:";
constexpr char kEventStamp[] = "\r\nDTSTAMP:";
constexpr char kEventStart[] = "\r\nDTSTART;VALUE=DATE:";
constexpr char kEventRule[] = "\r\nRRULE:FREQ=YEARLY\r\n";
constexpr char kEventSummary[] = "SUMMARY:";
constexpr char kEventCategories[] = "CATEGORIES:";
constexpr char kEventEnd[] = "\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\n";

template <size_t N>
constexpr int LengthOf(const char (&)[N]) {
  return static_cast<int>(N - 1);
}
constexpr int kSummaryLength = LengthOf(kEventSummary);

// An event is written in one piece of output, the largest one too: the longest identifier, the
// stamp, the date (YYYYMMDD), the summary of the longest shown text folded, and a category byte
// written as its number (up to 255).
static_assert(LengthOf(kEventUid) + kNoteUidCapacity + LengthOf(kEventStamp) +
                  LengthOf(ExportRun{}.stamp) + LengthOf(kEventStart) + 8 + LengthOf(kEventRule) +
                  FoldedCapacity(kSummaryLength + kShownTextCapacity) + LengthOf(kEventCategories) +
                  3 + LengthOf(kEventEnd) <=
              kOutputPieceCapacity);

void WriteIcsEvent(const ExportRun& run, const BookDay& day, const EntrySlot& slot, uint64_t hash,
                   int occurrence) {
  char* at = OutputSpace();
  at = PutLiteral(at, kEventUid);
  at += NoteUid(day.month, day.day, hash, occurrence, at);
  at = PutLiteral(at, kEventStamp);
  at = PutLiteral(at, run.stamp);
  at = PutLiteral(at, kEventStart);
  const int year = FirstEventYear(SlotYear(slot), day.month, day.day);
  at = PutTwoDigits(PutTwoDigits(at, year / 100), year % 100);
  at = PutTwoDigits(PutTwoDigits(at, day.month), day.day);
  at = PutLiteral(at, kEventRule);
  char summary[kSummaryLength + kShownTextCapacity];
  memcpy(summary, kEventSummary, kSummaryLength);
  const int length = kSummaryLength + ShowNoteText(run.charset, slot.text, SlotTextLength(slot),
                                                   TextEscape::kIcs, summary + kSummaryLength);
  at += FoldContentLine(summary, length, at);
  at = PutLiteral(at, kEventCategories);
  at = PutCategory(at, slot.category);
  at = PutLiteral(at, kEventEnd);
  Commit(at);
}

void WriteHead(const ExportRun& run) {
  if (run.format == Format::kCsv) {
    constexpr char kHead[] = "month,day,category,number,year,text\r\n";
    Emit(kHead, sizeof kHead - 1);
  } else if (run.format == Format::kIcs) {
    constexpr char kHead[] =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//kalvet//kalvet-export " KALVET_VERSION
        "//EN\r\nCALSCALE:GREGORIAN\r\n";
    Emit(kHead, sizeof kHead - 1);
  }
}

void WriteTail(const ExportRun& run) {
  constexpr char kTail[] = "END:VCALENDAR\r\n";
  if (run.format == Format::kIcs) Emit(kTail, sizeof kTail - 1);
}

bool SameNote(const EntrySlot& a, const EntrySlot& b) {
  return a.category == b.category && SlotYear(a) == SlotYear(b) &&
         SlotTextLength(a) == SlotTextLength(b) &&
         memcmp(a.text, b.text, static_cast<size_t>(SlotTextLength(a))) == 0;
}

// Every occupied slot of the day's record, in slot order, numbered from 1 as the list does.
void WriteDay(const ExportRun& run, int day_index, const DayRecord& record) {
  const BookDay day = BookDayOf(day_index);
  int ordinal = 0;
  for (int i = 0; i < SlotsPerDay; ++i) {
    const EntrySlot& slot = record.slots[i];
    if (slot.category == kEmptySlot) continue;
    ++ordinal;
    if (run.format == Format::kText) {
      WriteTextLine(run, day, slot, ordinal);
    } else if (run.format == Format::kCsv) {
      WriteCsvRecord(run, day, slot, ordinal);
    } else {
      // Notes of a day with the same category, year and text are told apart by their order. An
      // empty slot is never the same as the note: its category differs.
      int occurrence = 1;
      for (int k = 0; k < i; ++k) {
        if (SameNote(record.slots[k], slot)) ++occurrence;
      }
      WriteIcsEvent(run, day, slot, NoteHash(slot), occurrence);
    }
  }
}

void MakeStamp(int64_t modified, char* stamp) {
  const UtcTime time = UtcOf(modified);
  char* at = PutTwoDigits(PutTwoDigits(stamp, time.year / 100 % 100), time.year % 100);
  at = PutTwoDigits(PutTwoDigits(at, time.month), time.day);
  *at++ = 'T';
  at = PutTwoDigits(PutTwoDigits(PutTwoDigits(at, time.hour), time.minute), time.second);
  *at++ = 'Z';
  *at = '\0';
}

DayWindow window;
DayRecord record;

}  // namespace

void RunExport(int argc, char** argv) {
  StartCompanion();
  NameCompanion("kalvet-export");
  const ExportOptions options = ParseOptions(argc, argv);
  ExportRun run;
  run.format = options.format;
  run.charset = OpenCharset(options);
  WindowOf(options, &window);

  // An export never changes the book: a change that a crash interrupted is read as it was before.
  NeverRepairDayBook();
  const FileStatus facts = OpenBook(options.common.file, FileAccess::kReadOnly, FileLock::kShared);
  MakeStamp(facts.modified, run.stamp);
  WriteHead(run);
  for (int i = 0; i < window.count; ++i) {
    ReadDayRecordInto(window.days[i], &record);
    WriteDay(run, window.days[i], record);
  }
  WriteTail(run);
  CloseDayBookFile(kCheckExportClose);
  FlushOutput();
  EndProcess(0);
}
