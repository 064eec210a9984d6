/*
 * Reads CSV text into a list of checked notes, then adds them to the day book in one step or not
 * at all. RunImport drives it: ReadInput feeds chunks to the shared parser, Take hands a finished
 * record to ReadHeader or ReadNote, and the notes gather in a static array. A fault is reported
 * through Problem, which counts it in ImportRun and lets the reading go on, so one run can name
 * many faults. Only after the input has ended is the book opened and locked; AddNotes changes a
 * copy in memory, and WriteChanges writes the changed days if the count of problems is still zero.
 */
#include "companion/import.h"

#include <cstring>

#include "companion/book.h"
#include "companion/csv.h"
#include "companion/digits.h"
#include "companion/options.h"
#include "platform/charset.h"
#include "platform/companion.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "services/companion_report.h"
#include "services/numbers.h"
#include "services/text.h"
#include "store/add.h"
#include "store/calendar.h"
#include "store/day_book_file.h"
#include "store/regroup.h"

namespace {

constexpr const char* kUsage = Translatable(
    "Usage: kalvet-import [--encoding=NAME] [FILE|-]\n"
    "Adds the notes of the CSV text FILE (standard input if none is named, or -) to the\n"
    "day book KALVET.DAT in the current directory, each as kalvet A19680501:text adds one.\n"
    "The first line names the columns, in any order: month, day, category, year, text, and\n"
    "number, which is ignored. Every line is checked first; if any is wrong, nothing is added.\n"
    "\n"
    "  --encoding=NAME  read the character set NAME (an iconv name such as CP932 or\n"
    "                   EUC-JP) instead of the locale's\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n");

// The order is that of kColumnNames, since ReadHeader uses the index of a matching name as the
// Column. The order of the columns in the input is free and is held in ImportRun::field_of.
enum Column { kMonth, kDay, kCategory, kNumber, kYear, kText, kColumns };
constexpr const char* kColumnNames[kColumns] = {"month",  "day",  "category",
                                                "number", "year", "text"};

constexpr CheckPlace kCheckImportClose = 0x0330;

// A note that has passed the checks of its line. The line number is kept because a full day shows
// itself only in AddNotes, long after the parser has moved on.
struct ImportNote {
  int64_t line;
  int16_t day_index;
  SlotCategory category;
  int16_t year;
  uint8_t text_length;
  char text[SlotTextBytes];
};

// More notes than this cannot fit in any book.
constexpr int kMaxNotes = DaysPerFile * SlotsPerDay;
// In the order of the input, which is also the order in which AddNotes adds them. Only the first
// note_count entries are filled.
ImportNote notes[kMaxNotes];
int note_count = 0;

// The whole book, read under the lock and changed in memory; then the changed days, packed at its
// front, are written in one call. A day's record as the book holds it is kept, for the journal of
// the change, once the day is about to change.
DayRecord book[DaysPerFile];
DayRecord book_as_read[DaysPerFile];
bool day_changed[DaysPerFile];
// After WriteChanges has packed the records, changed_days[i] is the day that book[i] and
// book_as_read[i] belong to.
int16_t changed_days[DaysPerFile];

// With cp932 set, to_cp932 is kNoConverter and must not be used: TextOf takes the bytes as they
// are. The utf8 flag lets TextProblem name the character at fault.
struct InputCharset {
  const char* name;
  bool cp932;  // the bytes are CP932 already
  bool utf8;
  Converter to_cp932;
};

// The state of one run. The count of problems decides its outcome: anything above zero by the end
// of AddNotes leaves the book unwritten.
struct ImportRun {
  const char* input_name;
  InputCharset charset;
  bool header_read;
  int header_fields;
  int field_of[kColumns];  // the field that holds each column, -1 when none does
  int problems;
};

CsvParser parser;
char chunk[64 * 1024];
char converted[2 * kCsvRecordCapacity + 16];

void Problem(ImportRun& run, int64_t line, const CompanionMessage& message) {
  Complain(run.input_name, line, message);
  ++run.problems;
}

// For messages with one or two strings to fill in. The arguments may be temporaries, such as
// ShownField(field).text, since they are used up before the caller's statement ends.
void Problem(ImportRun& run, int64_t line, const char* format, const char* first,
             const char* second = nullptr) {
  CompanionMessage message{};
  AppendFormat(message, format, first, second);
  Problem(run, line, message);
}

// A field's bytes as a message shows them: printable ASCII as it is, any other byte as "?", at
// most 40 bytes.
struct Shown {
  char text[48];
};
// The longest result is 40 bytes, three dots and the terminator, 44 in all, which fits the 48 of
// Shown. A field of exactly 40 bytes gets no dots.
Shown ShownField(const CsvField& field) {
  Shown shown;
  int length = 0;
  for (int i = 0; i < field.length && length < 40; ++i) {
    const char c = field.bytes[i];
    shown.text[length++] = c >= 0x20 && c < 0x7F ? c : '?';
  }
  if (field.length > 40) {
    memcpy(shown.text + length, "...", 3);
    length += 3;
  }
  shown.text[length] = '\0';
  return shown;
}

bool SameName(const CsvField& field, const char* name) {
  const int length = static_cast<int>(strlen(name));
  if (field.length != length) return false;
  for (int i = 0; i < length; ++i) {
    // Setting bit 20h turns an ASCII capital into its small letter: "M" (4Dh) becomes "m" (6Dh).
    // As the names hold small letters only, no byte but the letter in either case can match.
    if ((field.bytes[i] | 0x20) != name[i]) return false;
  }
  return true;
}

// ---- Command line and character set

CommonOptions ParseOptions(int argc, char** argv) {
  CommonOptions options = {nullptr, nullptr};
  CommandLine line;
  StartCommandLine(line, argc, argv);
  for (CommandWord word = NextWord(line); word.kind != WordKind::kEnd; word = NextWord(line)) {
    TakeCommonWord(line, word, kUsage, options);
  }
  return options;
}

// A null name, when --encoding was not given, means the locale's character set. Input that is in
// CP932 already needs no converter and returns early.
InputCharset OpenCharset(const char* name) {
  if (name == nullptr) name = LocaleCharset();
  if (NamesCp932(name)) return {name, true, false, kNoConverter};
  // The CSV's commas, quotes and line ends are read as ASCII bytes.
  Converter converter = kNoConverter;
  RequireCharset(OpenAsciiConverter("CP932", name, &converter), name);
  return {name, false, NamesUtf8(name), converter};
}

// ---- The header and the records

bool ReadHeader(ImportRun& run) {
  // -1 marks a column as not seen yet. Zero would not do, as it is the index of the first field.
  for (int& field : run.field_of) field = -1;
  run.header_fields = parser.field_count;
  const int problems = run.problems;
  for (int i = 0; i < parser.field_count; ++i) {
    const CsvField field = CsvFieldOf(parser, i);
    int column = 0;
    while (column < kColumns && !SameName(field, kColumnNames[column])) ++column;
    if (column == kColumns) {
      Problem(run, parser.record_line, Translate("unknown column '%s'"), ShownField(field).text);
    } else if (run.field_of[column] >= 0) {
      Problem(run, parser.record_line, Translate("column '%s' named twice"), kColumnNames[column]);
    } else {
      run.field_of[column] = i;
    }
  }
  for (int column = 0; column < kColumns; ++column) {
    // A missing number column is no fault, since ReadNote never looks at it. For the others
    // ReadNote uses field_of as an index without a check, so a -1 must not get past here.
    if (column != kNumber && run.field_of[column] < 0) {
      Problem(run, parser.record_line, Translate("no column '%s'"), kColumnNames[column]);
    }
  }
  // Compares with the count at the start, so that each fault of the header is reported before the
  // answer is given.
  return run.problems == problems;
}

int32_t NumberOf(const CsvField& field) {
  return ToNumberOrZero(field.bytes, field.length);
}

// The length of the UTF-8 character at bytes, with its code point; 0 when they are none.
int DecodeUtf8(const unsigned char* bytes, int left, uint32_t* code) {
  // C0h, C1h and F5h to FFh begin no valid character, and 80h to BFh only continue one, so these
  // all give length 0.
  const unsigned char b = bytes[0];
  const int length = b < 0x80                 ? 1
                     : b >= 0xC2 && b <= 0xDF ? 2
                     : b >= 0xE0 && b <= 0xEF ? 3
                     : b >= 0xF0 && b <= 0xF4 ? 4
                                              : 0;
  if (length == 0 || length > left) return 0;
  // The mask keeps the payload bits of the lead byte: 1Fh for two bytes, 0Fh for three, 07h for
  // four. For E2 82 AC the value goes from 2 to 82h to 20ACh.
  uint32_t value = length == 1 ? b : b & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return 0;
    value = value << 6 | (bytes[i] & 0x3Fu);
  }
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses what the lead byte alone does not rule out: a longer form than needed (E0 80 80 gives
  // 0, below 800h), the surrogates D800h to DFFFh, and values beyond 10FFFFh.
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

// Says what in the text could not become CP932.
void TextProblem(ImportRun& run, const CsvField& field, size_t at) {
  uint32_t code = 0;
  // Without UTF-8 the code point of the character is not at hand, so the message has to cover both
  // causes.
  if (!run.charset.utf8) {
    Problem(run, parser.record_line,
            Translate("the text holds a character with no CP932 form, or bytes that are not "
                      "valid %s"),
            run.charset.name);
  } else if (DecodeUtf8(reinterpret_cast<const unsigned char*>(field.bytes) + at,
                        field.length - static_cast<int>(at), &code) == 0) {
    Problem(run, parser.record_line, Translate("the text holds bytes that are not valid %s"),
            run.charset.name);
  } else {
    char name[12] = "U+";
    constexpr char kHex[] = "0123456789ABCDEF";
    // At least four digits, more only when needed: 20ACh is shown as U+20AC, 1F600h as U+1F600.
    // Six digits with "U+" and the terminator take 9 of the 12 bytes.
    int digits = code > 0xFFFF ? (code > 0xFFFFF ? 6 : 5) : 4;
    for (int i = 0; i < digits; ++i) name[2 + i] = kHex[(code >> (4 * (digits - 1 - i))) & 0xF];
    name[2 + digits] = '\0';
    Problem(run, parser.record_line, Translate("the text holds %s, which has no CP932 form"), name);
  }
}

// The note's text in CP932, as kalvet holds a command's text (at most 255 bytes, of which the
// slot keeps 60); a problem when it cannot be converted.
void TextOf(ImportRun& run, const CsvField& field, Text* text) {
  text->length = 0;
  if (run.charset.cp932) {
    AppendToText(*text, field.bytes, field.length);
    return;
  }
  const Conversion done =
      ConvertBytes(run.charset.to_cp932, field.bytes, static_cast<size_t>(field.length), converted,
                   sizeof converted);
  // done.read is the offset in the field where the conversion stopped, from which TextProblem
  // finds the cause. The text stays empty, and the problem counted keeps ReadNote from storing the
  // note.
  if (done.stop != ConvertStop::kDone) {
    TextProblem(run, field, done.read);
    return;
  }
  AppendToText(*text, converted, static_cast<int>(done.written));
}

// Checks all the columns before giving up on a line, so that a line with a wrong month and a wrong
// category gets both messages. A note is stored only if the line added no problem.
void ReadNote(ImportRun& run) {
  const int64_t line = parser.record_line;
  // This comes first because the indexes in field_of were taken from the header: a record with
  // fewer fields could lack the one they point to.
  if (parser.field_count != run.header_fields) {
    Problem(run, line, Translate("%1$s fields, where the header names %2$s"),
            DecimalOf(parser.field_count).text, DecimalOf(run.header_fields).text);
    return;
  }
  const int problems = run.problems;
  const CsvField month_field = CsvFieldOf(parser, run.field_of[kMonth]);
  const CsvField day_field = CsvFieldOf(parser, run.field_of[kDay]);
  const int32_t month = NumberOf(month_field);
  const int32_t day = NumberOf(day_field);
  if (!IsBookDay(month, day)) {
    Problem(run, line, Translate("no such day: month '%1$s', day '%2$s'"),
            ShownField(month_field).text, ShownField(day_field).text);
  }
  const CsvField category_field = CsvFieldOf(parser, run.field_of[kCategory]);
  const SlotCategory category =
      category_field.length == 1 ? CategoryOfLetter(category_field.bytes[0]) : kEmptySlot;
  if (category == kEmptySlot) {
    Problem(run, line, Translate("unknown category '%s': A, B or C"),
            ShownField(category_field).text);
  }
  const CsvField year_field = CsvFieldOf(parser, run.field_of[kYear]);
  const int32_t year = NumberOf(year_field);
  if (year < kFirstNoteYear || year > kLastNoteYear) {
    Problem(run, line, Translate("year '%s' out of range: -999 to 9999"),
            ShownField(year_field).text);
  }
  Text text;
  TextOf(run, CsvFieldOf(parser, run.field_of[kText]), &text);
  if (run.problems != problems) return;
  if (note_count == kMaxNotes) {
    Problem(run, line, Translate("more notes than a day book holds (%s)"),
            DecimalOf(kMaxNotes).text);
    return;
  }
  ImportNote& note = notes[note_count++];
  note.line = line;
  // IsBookDay has accepted the month and day by now, and the year is within the range that the
  // message gives, so it fits 16 bits.
  note.day_index = BookDayIndex(month, day);
  note.category = category;
  note.year = static_cast<int16_t>(year);
  // Text beyond SlotTextBytes is dropped without a message: of 75 bytes the first 60 are kept. The
  // cut counts bytes, so it can fall inside a double-byte character.
  note.text_length =
      static_cast<uint8_t>(text.length < SlotTextBytes ? text.length : SlotTextBytes);
  memcpy(note.text, text.bytes, note.text_length);
}

void FaultyRecord(ImportRun& run) {
  // Indexed by the value of parser.fault, so the order must follow that enumeration. The first
  // entry stands for no fault and is not to be reached from a faulty record.
  static constexpr const char* kFaults[] = {
      nullptr,
      Translatable("a quote inside a field that does not begin with one"),
      Translatable("more after the closing quote of a field"),
      Translatable("the input ends inside a quoted field"),
      Translatable("a carriage return without a line feed"),
      Translatable("a line of more than 4096 bytes"),
      Translatable("more than 32 fields"),
  };
  Problem(run, parser.record_line, Translate("not a CSV line: %s"),
          Translate(kFaults[static_cast<int>(parser.fault)]));
}

// A record or a faulty record has ended; false when the header is wrong or missing, which
// leaves nothing to read the rest by.
bool Take(ImportRun& run, CsvEvent event) {
  if (event == CsvEvent::kNone) return true;
  if (event == CsvEvent::kFaultyRecord) {
    FaultyRecord(run);
    // A fault in a later line costs that line only, and reading goes on to find more. A fault
    // before the header has been read ends the run.
    return run.header_read;
  }
  if (run.header_read) {
    ReadNote(run);
    return true;
  }
  // Set before the header is checked, so that it means a header line was met, not that it was
  // good. A bad one ends the run through the result of ReadHeader.
  run.header_read = true;
  return ReadHeader(run);
}

[[noreturn]] void NothingImported() {
  Fail(nullptr, Translate("nothing was imported; the book is unchanged"));
}

void ReadInput(ImportRun& run, FileHandle input) {
  StartCsv(parser, run.charset.utf8);
  for (;;) {
    int got = 0;
    const uint16_t error = ReadSomeBytes(input, chunk, sizeof chunk, &got);
    if (error != 0) Fail(run.input_name, FileErrorText(error));
    if (got == 0) break;
    // A chunk can hold many records, and ReadCsv reports at most one event a call, so it is called
    // again from where it stopped. A record cut by the chunk's end gives kNone and is continued
    // with the next chunk, as the parser keeps its state.
    for (int offset = 0; offset < got;) {
      int used = 0;
      const CsvEvent event = ReadCsv(parser, chunk + offset, got - offset, &used);
      offset += used;
      if (!Take(run, event)) NothingImported();
    }
  }
  // The last record may have no line end after it, or may end inside a quoted field; only the end
  // of the input brings that event out.
  if (!Take(run, EndCsv(parser))) NothingImported();
  // Reached when the input held no record at all, as with an empty file.
  if (!run.header_read) {
    Complain(run.input_name, 0,
             Translate("no header line naming the columns month, day, category, year and text"));
    NothingImported();
  }
}

// ---- The book

void AddNotes(ImportRun& run) {
  for (int day = 0; day < DaysPerFile; ++day) {
    ReadDayRecordInto(static_cast<int16_t>(day), &book[day]);
  }
  for (int i = 0; i < note_count; ++i) {
    const ImportNote& note = notes[i];
    DayRecord& record = book[note.day_index];
    Text text;
    text.length = 0;
    AppendToText(text, note.text, note.text_length);
    // Must come before AddToRecord, which changes the record in place. Once the day is marked as
    // changed the copy is left alone, or it would take in notes added by this run.
    if (!day_changed[note.day_index]) book_as_read[note.day_index] = record;
    if (!AddToRecord(record, note.category, note.year, text)) {
      const BookDay day = BookDayOf(note.day_index);
      Problem(run, note.line, Translate("%s would hold more than 20 notes"),
              MonthDayNameOf(day.month, day.day).text);
      // Goes on with the remaining notes, so that each one that finds its day full is reported.
      // The problem counted here already keeps the book from being written.
      continue;
    }
    RegroupRecord(record);
    day_changed[note.day_index] = true;
  }
}

// Packs the changed records at the front of both arrays. With days 3 and 10 changed, their records
// move to places 0 and 1, and changed_days holds 3 and 10. Since count never exceeds day, a copy
// overwrites no record still to be visited. Afterwards book can no longer be indexed by day.
void WriteChanges() {
  int count = 0;
  for (int day = 0; day < DaysPerFile; ++day) {
    if (!day_changed[day]) continue;
    if (count != day) {
      book[count] = book[day];
      book_as_read[count] = book_as_read[day];
    }
    changed_days[count++] = static_cast<int16_t>(day);
  }
  // An input with a header and no notes changes no day, and then nothing is written.
  if (count > 0) WriteDayRecords(book, book_as_read, changed_days, count);
}

}  // namespace

void RunImport(int argc, char** argv) {
  StartCompanion();
  NameCompanion("kalvet-import");
  const CommonOptions options = ParseOptions(argc, argv);
  ImportRun run{};
  run.charset = OpenCharset(options.encoding);

  FileHandle input = kStandardInput;
  run.input_name = Translate("standard input");
  if (options.file != nullptr && strcmp(options.file, "-") != 0) {
    run.input_name = options.file;
    const uint16_t error = OpenExistingFile(options.file, FileAccess::kReadOnly, &input);
    if (error != 0) FailToOpen(options.file, error);
  }
  ReadInput(run, input);
  if (input != kStandardInput) CloseFile(input);

  // Opened only now that the input has been read to its end, so the exclusive lock is not held
  // while standard input is waited for. It has to be held from before AddNotes reads the days
  // until the changes are written, or another process's change in between could be lost.
  OpenBook(DayBookFileName, FileAccess::kReadWrite, FileLock::kExclusive);
  AddNotes(run);
  // Covers the faults of the input lines and the full days together, which is why AddNotes runs
  // even after a faulty line. Nothing has been written to the book up to this point.
  if (run.problems > 0) NothingImported();
  // From here the import completes: the break key and the ending signals wait for its end.
  HoldInterrupts();
  WriteChanges();
  CloseDayBookFile(kCheckImportClose);
  EndProcess(0);
}
