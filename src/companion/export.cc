#include "companion/export.h"

#include <cstring>

#include "companion/book.h"
#include "companion/csv.h"
#include "companion/ics_event.h"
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
    "                     [--bom] [FILE]\n"
    "Writes the notes of the day book FILE (KALVET.DAT if none is named) to standard\n"
    "output, the days in calendar order, each day's notes numbered as kalvet lists them.\n"
    "\n"
    "  --format=text    one note a line: month-day, category, number, year, text (the\n"
    "                   default)\n"
    "  --format=csv     CSV (RFC 4180) with the columns month,day,category,number,year,text\n"
    "  --format=ics     iCalendar (RFC 5545), in UTF-8: a yearly all-day event for each note\n"
    "                   (a February 29 note falls on February 28 in common years)\n"
    "  --from=MMDD      only the days from MMDD on; --from=today starts today\n"
    "  --days=N         only N days (one day if only --from is given, from today if only\n"
    "                   --days is)\n"
    "  --encoding=NAME  write in the character set NAME (an iconv name such as CP932 or\n"
    "                   EUC-JP) instead of the locale's; only UTF-8 keeps control\n"
    "                   characters, as the pictures U+2400 to U+2421\n"
    "  --bom            begin with a UTF-8 byte order mark, for spreadsheets that need one\n"
    "                   to read UTF-8 (text and csv in UTF-8 only)\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n");

struct ExportFormat;

// Holds the words as given: from and days stay text until WindowOf checks them, after the
// character set has been opened, so a bad encoding is reported before a bad date.
struct ExportOptions {
  const ExportFormat* format;
  const char* from;  // MMDD or "today", or null
  const char* days;  // or null
  bool bom;
  CommonOptions common;
};

constexpr CheckPlace kCheckExportClose = 0x0320;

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

// With neither option the window is the whole book from index 0. Otherwise the start defaults to
// today and the length to one day. The checks rely on UsageError not returning, since a negative
// first must not reach MakeWindow.
void WindowOf(const ExportOptions& options, DayWindow* window) {
  if (options.from == nullptr && options.days == nullptr) {
    MakeWindow(0, DaysPerFile, true, window);
    return;
  }
  int first;
  // A date given as MMDD has no year, so February 29 counts as one of the days asked for:
  // --from=0228 --days=2 means February 28 and 29.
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

// ---- The formats

struct ExportRun {
  OutputCharset charset;
  IcsStamp stamp;  // DTSTAMP: the book's last change
};

// A note as a format writes it: its day, the record in memory that holds it, its slot there and
// its number in the day (from 1, as the list numbers).
struct NoteAt {
  BookDay day;
  const DayRecord& record;
  int slot;
  int ordinal;
};

// "05-01 A  1 1968 text": fields that hold no space, then the text, which may.
void WriteTextLine(const ExportRun& run, const NoteAt& note) {
  const EntrySlot& slot = note.record.slots[note.slot];
  char* at = OutputSpace();
  at = PutTwoDigits(at, note.day.month);
  *at++ = '-';
  at = PutTwoDigits(at, note.day.day);
  *at++ = ' ';
  at = PutCategory(at, slot.category);
  *at++ = ' ';
  at = PutRight(at, note.ordinal, 2);
  *at++ = ' ';
  at = PutRight(at, SlotYear(slot), 4);
  *at++ = ' ';
  at += ShowNoteText(run.charset, slot.text, SlotTextLength(slot), TextEscape::kNone, at);
  *at++ = '\n';
  Commit(at);
}

void WriteCsvRecord(const ExportRun& run, const NoteAt& note) {
  const EntrySlot& slot = note.record.slots[note.slot];
  char* at = OutputSpace();
  at = PutDecimal(at, note.day.month);
  *at++ = ',';
  at = PutDecimal(at, note.day.day);
  *at++ = ',';
  at = PutCategory(at, slot.category);
  *at++ = ',';
  at = PutDecimal(at, note.ordinal);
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

static_assert(kNoteEventCapacity <= kOutputPieceCapacity);

void WriteIcsEvent(const ExportRun& run, const NoteAt& note) {
  char* at = OutputSpace();
  at += WriteNoteEvent(note.record.slots[note.slot], BookDayIndex(note.day.month, note.day.day),
                       NoteOccurrence(note.record, note.slot), run.stamp, at);
  Commit(at);
}

// ---- The formats, by name

// Every occupied slot of the day's record, in slot order, numbered from 1 as the list does,
// each written by the format's writer of one note (inlined here: one call a day, not a note).
template <void (*WriteNote)(const ExportRun&, const NoteAt&)>
void WriteDay(const ExportRun& run, int day_index, const DayRecord& record) {
  const BookDay day = BookDayOf(day_index);
  int ordinal = 0;
  for (int i = 0; i < SlotsPerDay; ++i) {
    if (record.slots[i].category == kEmptySlot) continue;
    WriteNote(run, {day, record, i, ++ordinal});
  }
}

struct ExportFormat {
  const char* name;
  const char* head;  // before the notes
  // WriteDay with the writer of one note
  void (*day)(const ExportRun& run, int day_index, const DayRecord& record);
  const char* tail;  // after them
  bool utf8_only;    // written in UTF-8 whatever the encoding, and with no byte order mark
};

constexpr ExportFormat kFormats[] = {
    {"text", "", WriteDay<WriteTextLine>, "", false},
    {"csv", "month,day,category,number,year,text\r\n", WriteDay<WriteCsvRecord>, "", false},
    {"ics", kIcsCalendarHead, WriteDay<WriteIcsEvent>, kIcsCalendarTail, true},
};

// A format's name in any case: csv, CSV, Csv.
bool NamesFormat(const char* value, const char* name) {
  for (; *name != '\0'; ++value, ++name) {
    const char c = *value >= 'A' && *value <= 'Z' ? static_cast<char>(*value - 'A' + 'a') : *value;
    if (c != *name) return false;
  }
  return *value == '\0';
}

const ExportFormat* FormatNamed(const char* value) {
  for (const ExportFormat& format : kFormats) {
    if (NamesFormat(value, format.name)) return &format;
  }
  UsageError(Translate("unknown format '%s': text, csv or ics"), value);
}

ExportOptions ParseOptions(int argc, char** argv) {
  ExportOptions options = {&kFormats[0], nullptr, nullptr, false, {nullptr, nullptr}};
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
      options.bom = true;
    } else {
      TakeCommonWord(line, word, kUsage, options.common);
    }
  }
  if (options.common.file == nullptr) options.common.file = DayBookFileName;
  return options;
}

OutputCharset OpenCharset(const ExportOptions& options) {
  const char* name = options.common.encoding;
  if (options.format->utf8_only) {
    if (name != nullptr && !NamesUtf8(name)) {
      UsageError(Translate("--encoding=%s: ics is always written in UTF-8"), name);
    }
    if (options.bom) UsageError(Translate("%s: ics is written without a byte order mark"), "--bom");
    name = "UTF-8";
  }
  if (name == nullptr) name = FileCharset();
  OutputCharset charset;
  RequireCharset(OpenOutputCharset(name, &charset), name);
  SetOutputCharset(name);
  if (options.bom && charset.kind != OutputKind::kUtf8) {
    UsageError(Translate("--bom: a byte order mark is for UTF-8, not for %s"), name);
  }
  return charset;
}

void EmitText(const char* text) {
  Emit(text, static_cast<int>(strlen(text)));
}

DayWindow window;
DayRecord record;

}  // namespace

void RunExport(int argc, char** argv) {
  StartCompanion();
  NameCompanion("kalvet-export");
  const ExportOptions options = ParseOptions(argc, argv);
  const ExportFormat& format = *options.format;
  ExportRun run;
  run.charset = OpenCharset(options);
  WindowOf(options, &window);

  // An export never changes the book: a change that a crash interrupted is read as it was before.
  NeverRepairDayBook();
  const FileStatus facts = OpenBook(options.common.file, FileAccess::kReadOnly, FileLock::kShared);
  run.stamp = IcsStampOf(facts.modified);
  if (options.bom) EmitText("\xEF\xBB\xBF");
  EmitText(format.head);
  for (int i = 0; i < window.count; ++i) {
    ReadDayRecordInto(window.days[i], &record);
    format.day(run, window.days[i], record);
  }
  EmitText(format.tail);
  CloseDayBookFile(kCheckExportClose);
  FlushOutput();
  EndProcess(0);
}
