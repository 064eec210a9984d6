#include "companion/readers/import_csv.h"

#include <cstring>

#include "companion/base/companion_report.h"
#include "companion/base/csv.h"
#include "companion/base/note_text.h"
#include "companion/base/options.h"
#include "companion/readers/import_charset.h"
#include "companion/readers/import_format.h"
#include "companion/readers/import_report.h"
#include "platform/ascii.h"
#include "platform/charset.h"
#include "platform/companion.h"
#include "platform/cp932.h"
#include "services/numbers.h"
#include "store/calendar.h"

namespace {

enum Column { kMonth, kDay, kCategory, kNumber, kYear, kText, kColumns };
constexpr const char* kColumnNames[kColumns] = {"month",  "day",  "category",
                                                "number", "year", "text"};

// The fields of the record in CP932, one after the other. CP932 never takes more bytes for a
// character than UTF-8 or EUC-JP, and never more than two for one.
struct Cp932Record {
  char bytes[2 * kCsvRecordCapacity];  // the fields that are not ASCII, converted
  const char* text[kCsvMaxFields];     // here, or the parser's own bytes for ASCII
  int length[kCsvMaxFields];
};

// One reading of a CSV text.
struct CsvRun {
  const char* input_name;
  const char* named_encoding;  // --encoding, or null
  InputCharset charset;
  CharsetProblem charset_problem;  // why the set chosen, charset.name, cannot be read in
  IncomingNotes* notes;
  ImportReport* report;
  bool header_read;
  int header_fields;
  int field_of[kColumns];  // the field that holds each column, -1 when none does
  bool invalid_told;       // a line with bytes that are no character of the set has been reported
  CsvParser parser;
  Cp932Record fields;
  char pictures_undone[kCsvRecordCapacity];
  char utf8_text[3 *
                 kCsvRecordCapacity];  // a text in UTF-8, for the closest forms of its characters
};

CsvField Cp932FieldAt(const CsvRun& run, int index) {
  if (index < 0 || index >= run.parser.field_count) return {"", 0};
  return {run.fields.text[index], run.fields.length[index]};
}

void Problem(CsvRun& run, int64_t line, const char* format, const char* first,
             const char* second = nullptr) {
  ReportProblem(*run.report, run.input_name, line, format, first, second);
}

// A field's CP932 bytes as a message shows them: in the locale's character set, as kalvet-export
// would write them there, at most about 40 bytes of them.
struct Shown {
  char text[kShownTextCapacity + 4];
};
Shown ShownField(const CsvField& field) {
  static OutputCharset charset;
  static int opened = 0;  // 1 open, -1 not to be had
  if (opened == 0) {
    opened = OpenOutputCharset(LocaleCharset(), &charset) == CharsetProblem::kNone ? 1 : -1;
  }
  const int end =
      static_cast<int>(Cp932PieceEnd(field.bytes, 0, static_cast<size_t>(field.length), 40));
  Shown shown;
  int length = 0;
  if (opened == 1) {
    length = ShowNoteText(charset, field.bytes, end, TextEscape::kNone, shown.text);
  } else {
    for (int i = 0; i < end; ++i) {
      const char c = field.bytes[i];
      shown.text[length++] = c >= 0x20 && c < 0x7F ? c : '?';
    }
  }
  if (end < field.length) {
    memcpy(shown.text + length, "...", 3);
    length += 3;
  }
  shown.text[length] = '\0';
  return shown;
}

// A, B or C in either case, or the number of any other category byte, 1 to 255 (a backup of a
// damaged book holds them); kEmptySlot for anything else.
SlotCategory CategoryOf(const CsvField& field) {
  if (field.length == 1) {
    const SlotCategory letter = CategoryOfLetter(field.bytes[0]);
    if (letter != kEmptySlot) return letter;
  }
  if (field.length < 1 || field.length > 3 || field.bytes[0] == '0') return kEmptySlot;
  int value = 0;
  for (int i = 0; i < field.length; ++i) {
    if (field.bytes[i] < '0' || field.bytes[i] > '9') return kEmptySlot;
    value = value * 10 + (field.bytes[i] - '0');
  }
  return value <= 255 ? static_cast<SlotCategory>(value) : kEmptySlot;
}

// Converts the parser's record into fields. False, with a problem, when bytes of it are no
// character of the input's set: the first such line is reported, the others only counted, since
// they are most likely the same mistake. The text keeps a character that CP932 lacks as its
// closest form, or "?", and says so; any other field that holds one keeps its ASCII, each other
// character "?", for its own check to refuse.
bool ConvertRecord(CsvRun& run, int text_field) {
  const CsvParser& parser = run.parser;
  Cp932Record& fields = run.fields;
  int at = 0;
  // Speed: where the next byte beyond ASCII is, found once for the fields that come before it
  // (they lie one after the other in the record) instead of a search in each.
  int non_ascii = -1;
  for (int i = 0; i < parser.field_count; ++i) {
    CsvField field = {parser.bytes + parser.field_start[i],
                      parser.field_end[i] - parser.field_start[i]};
    if (non_ascii < parser.field_start[i]) {
      non_ascii = FirstNonAscii(parser.bytes, parser.field_start[i], parser.length);
    }
    // ASCII, the most part of a record, is the same in every set that the import reads, and
    // holds no control picture.
    if (non_ascii >= parser.field_end[i]) {
      fields.text[i] = field.bytes;
      fields.length[i] = field.length;
      continue;
    }
    char* const out = fields.bytes + at;
    const int room = static_cast<int>(sizeof fields.bytes) - at;
    FieldConversion done = ConvertBeyondAscii(run.charset, field.bytes, field.length, out, room);
    // Speed: the control pictures and U+FFFD have no CP932 form, so a text that converts holds
    // none of them; only one that does not is converted again with them undone (the pictures are
    // control bytes again, each U+FFFD "?").
    bool replaced = false;
    if (done.fault != FieldFault::kNone && i == text_field && run.charset.utf8) {
      int length = 0;
      replaced = UndoPictures(field.bytes, field.length, run.pictures_undone, &length);
      field = {run.pictures_undone, length};
      done = ConvertField(run.charset, field.bytes, field.length, out, room);
    }
    if (done.fault == FieldFault::kNotValid) {
      if (!run.invalid_told) {
        run.invalid_told = true;
        if (run.charset.utf8) {
          Problem(run, parser.record_line,
                  Translate("bytes that are not valid UTF-8 (the first line with any); for a "
                            "file in Shift_JIS, give --encoding=CP932"),
                  nullptr);
        } else {
          Problem(run, parser.record_line,
                  Translate("bytes that are not valid %s (the first line with any)"),
                  run.charset.name);
        }
      } else {
        CountProblem(*run.report);
      }
      return false;
    }
    fields.text[i] = fields.bytes + at;
    if (done.fault == FieldFault::kNoCp932Form && i == text_field && room >= kCp932TextEnough &&
        (run.charset.utf8 || run.charset.to_utf8 != kNoConverter)) {
      // The text keeps each character that CP932 lacks as its closest form, or "?".
      const char* utf8 = field.bytes;
      int utf8_length = field.length;
      if (!run.charset.utf8) {
        const Conversion back =
            ConvertBytes(run.charset.to_utf8, field.bytes, static_cast<size_t>(field.length),
                         run.utf8_text, sizeof run.utf8_text);
        utf8 = run.utf8_text;
        utf8_length = static_cast<int>(back.written);
      }
      SlotTextResult text;
      const int written = Cp932TextFromUtf8(utf8, utf8_length, out, &text);
      if (text.changed > 0) {
        ReportChange(
            *run.report, run.input_name, parser.record_line,
            text.first_has_form ? IncomingChange::kTransliterated : IncomingChange::kQuestionMark,
            text.first_changed);
      }
      replaced = replaced || text.replaced;
      done = {FieldFault::kNone, written, 0};
    }
    if (done.fault == FieldFault::kNoCp932Form) {
      for (int k = 0; k < field.length; ++k) {
        const char c = field.bytes[k];
        if ((c & 0x80) == 0) {
          fields.bytes[at++] = c;
        } else if ((c & 0xC0) != 0x80 || !run.charset.utf8) {
          fields.bytes[at++] = '?';
        }
      }
      fields.length[i] = static_cast<int>(fields.bytes + at - fields.text[i]);
      continue;
    }
    if (replaced) {
      ReportNotice(*run.report, run.input_name, parser.record_line,
                   Translate("the text holds U+FFFD, which stands for bytes that were no "
                             "character; it is stored as '?'"));
    }
    fields.length[i] = done.length;
    at += done.length;
  }
  return true;
}

// ---- The header and the records

bool ReadHeader(CsvRun& run) {
  const CsvParser& parser = run.parser;
  for (int& field : run.field_of) field = -1;
  run.header_fields = parser.field_count;
  const int problems = run.report->problems;
  if (!ConvertRecord(run, -1)) return false;
  for (int i = 0; i < parser.field_count; ++i) {
    const CsvField field = Cp932FieldAt(run, i);
    int column = 0;
    while (column < kColumns &&
           !SameIgnoringAsciiCase(field.bytes, field.length, kColumnNames[column],
                                  static_cast<int>(strlen(kColumnNames[column]))))
      ++column;
    if (column == kColumns) {
      Problem(run, parser.record_line, Translate("unknown column '%s'"), ShownField(field).text);
    } else if (run.field_of[column] >= 0) {
      Problem(run, parser.record_line, Translate("column '%s' named twice"), kColumnNames[column]);
    } else {
      run.field_of[column] = i;
    }
  }
  for (int column = 0; column < kColumns; ++column) {
    if (column != kNumber && run.field_of[column] < 0) {
      Problem(run, parser.record_line, Translate("no column '%s'"), kColumnNames[column]);
    }
  }
  return run.report->problems == problems;
}

int32_t NumberOf(const CsvField& field) {
  // Speed: a month or a day of one or two ASCII digits, as nearly every line has them, without
  // the general reading (spaces, a sign, hexadecimal); the same value.
  const auto digit = [&field](int i) {
    return static_cast<unsigned>(static_cast<unsigned char>(field.bytes[i])) - '0';
  };
  if (field.length == 1 && digit(0) < 10) return static_cast<int32_t>(digit(0));
  if (field.length == 2 && digit(0) < 10 && digit(1) < 10) {
    return static_cast<int32_t>(digit(0) * 10 + digit(1));
  }
  return ToNumberOrZero(field.bytes, field.length);
}

// A year: digits, ASCII or full-width, after an optional sign (+, -, or a full-width one), with
// spaces around them or none; an empty field (or spaces) is the year 0. False for anything else.
bool ParseYear(const CsvField& field, int32_t* year) {
  const auto* b = reinterpret_cast<const unsigned char*>(field.bytes);
  // Speed: four ASCII digits, as nearly every line has them, in one go; the same value.
  if (field.length == 4) {
    const unsigned d[4] = {b[0] - 48u, b[1] - 48u, b[2] - 48u, b[3] - 48u};
    if (d[0] < 10 && d[1] < 10 && d[2] < 10 && d[3] < 10) {
      *year = static_cast<int32_t>(((d[0] * 10 + d[1]) * 10 + d[2]) * 10 + d[3]);
      return true;
    }
  }
  int i = 0;
  int end = field.length;
  while (i < end && b[i] == ' ') ++i;
  while (end > i && b[end - 1] == ' ') --end;
  *year = 0;
  if (i == end) return true;
  int sign = 1;
  if (b[i] == '+' || b[i] == '-') {
    sign = b[i] == '-' ? -1 : 1;
    ++i;
  } else if (i + 1 < end && b[i] == 0x81 && (b[i + 1] == 0x7B || b[i + 1] == 0x7C)) {
    sign = b[i + 1] == 0x7C ? -1 : 1;
    i += 2;
  }
  int digits = 0;
  int32_t value = 0;
  while (i < end) {
    int digit;
    if (b[i] >= '0' && b[i] <= '9') {
      digit = b[i] - '0';
      ++i;
    } else if (i + 1 < end && b[i] == 0x82 && b[i + 1] >= 0x4F && b[i + 1] <= 0x58) {
      digit = b[i + 1] - 0x4F;
      i += 2;
    } else {
      return false;
    }
    ++digits;
    if (value < 100000) value = value * 10 + digit;  // far out of range already
  }
  if (digits == 0) return false;
  *year = sign * value;
  return true;
}

void ReadNote(CsvRun& run) {
  const CsvParser& parser = run.parser;
  const int64_t line = parser.record_line;
  if (parser.field_count != run.header_fields) {
    Problem(run, line, Translate("%1$s fields, where the header names %2$s"),
            DecimalOf(parser.field_count).text, DecimalOf(run.header_fields).text);
    return;
  }
  const int problems = run.report->problems;
  if (!ConvertRecord(run, run.field_of[kText])) return;
  const CsvField month_field = Cp932FieldAt(run, run.field_of[kMonth]);
  const CsvField day_field = Cp932FieldAt(run, run.field_of[kDay]);
  const int32_t month = NumberOf(month_field);
  const int32_t day = NumberOf(day_field);
  if (!IsBookDay(month, day)) {
    Problem(run, line, Translate("no such day: month '%1$s', day '%2$s'"),
            ShownField(month_field).text, ShownField(day_field).text);
  }
  const CsvField category_field = Cp932FieldAt(run, run.field_of[kCategory]);
  const SlotCategory category = CategoryOf(category_field);
  if (category == kEmptySlot) {
    Problem(run, line, Translate("unknown category '%s': A, B or C"),
            ShownField(category_field).text);
  }
  const CsvField year_field = Cp932FieldAt(run, run.field_of[kYear]);
  int32_t year = 0;
  if (!ParseYear(year_field, &year)) {
    Problem(run, line, Translate("year '%s' is not a number: digits, with a sign or none"),
            ShownField(year_field).text);
  } else if (year < -32768 || year > 32767) {
    Problem(run, line, Translate("year '%s' out of range: -32768 to 32767"),
            ShownField(year_field).text);
  }
  const CsvField text_field = Cp932FieldAt(run, run.field_of[kText]);
  if (run.report->problems != problems) return;
  if (run.notes->count == run.notes->capacity) {
    Problem(run, line, Translate("more notes than a day book holds (%s)"),
            DecimalOf(run.notes->capacity).text);
    return;
  }
  IncomingNote* note = NewIncomingNote(*run.notes, line);
  note->day_index = BookDayIndex(month, day);
  note->slot.category = category;
  SetSlotYear(note->slot, static_cast<int16_t>(year));
  // The slot keeps 60 bytes, and never the lead byte of a character without its trail byte.
  const int kept = Cp932CutLength(text_field.bytes, text_field.length, SlotTextBytes);
  note->slot.text_length = static_cast<uint8_t>(kept);
  memcpy(note->slot.text, text_field.bytes, static_cast<size_t>(kept));
  note->cut = kept < text_field.length;
}

void FaultyRecord(CsvRun& run) {
  const CsvParser& parser = run.parser;
  static constexpr const char* kFaults[] = {
      nullptr,
      Translatable("a quote inside a field that does not begin with one"),
      Translatable("more after the closing quote of a field"),
      Translatable("the input ends inside a quoted field"),
      Translatable("a line of more than 4096 bytes"),
      Translatable("more than 32 fields"),
  };
  Problem(run, parser.record_line, Translate("not a CSV line: %s"),
          Translate(kFaults[static_cast<int>(parser.fault)]));
}

// A record or a faulty record has ended; false when the header is wrong or missing, which
// leaves nothing to read the rest by.
bool Take(CsvRun& run, CsvEvent event) {
  if (event == CsvEvent::kNone) return true;
  if (event == CsvEvent::kFaultyRecord) {
    FaultyRecord(run);
    return run.header_read;
  }
  if (run.header_read) {
    ReadNote(run);
    return true;
  }
  run.header_read = true;
  return ReadHeader(run);
}

// The character set of the input, from its first bytes: a UTF-8 byte order mark means UTF-8,
// whatever the locale; with --encoding naming another set, or for UTF-16, nothing is read (*skip
// is -1, as for a set that cannot be read in). Otherwise *skip is the bytes of the mark, which are
// no part of the text.
int ChooseCharset(CsvRun& run, const char* text, int64_t have) {
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  const int skip = static_cast<int>(ByteOrderMarkLength(text, have));
  const char* name = run.named_encoding != nullptr ? run.named_encoding : FileCharset();
  if (skip > 0) {
    if (run.named_encoding != nullptr && !NamesUtf8(run.named_encoding)) {
      Complain(run.input_name, 1,
               Translate("the file starts with a UTF-8 byte order mark, but --encoding names "
                         "%s"),
               run.named_encoding);
      return -1;
    }
    name = "UTF-8";
  } else if (have >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    Complain(run.input_name, 1,
             Translate("the file starts with a UTF-16 byte order mark; save it as UTF-8, or "
                       "convert it with iconv -f UTF-16 -t UTF-8"));
    return -1;
  }
  run.charset_problem = OpenInputCharset(name, &run.charset);
  return run.charset_problem == CharsetProblem::kNone ? skip : -1;
}

bool ReadRecords(CsvRun& run, const char* text, int64_t length) {
  int64_t offset = ChooseCharset(run, text, length);
  if (offset < 0) return false;
  StartCsv(run.parser, false);
  while (offset < length) {
    const int64_t left = length - offset;
    int used = 0;
    const CsvEvent event = ReadCsv(run.parser, text + offset,
                                   left > (1 << 30) ? (1 << 30) : static_cast<int>(left), &used);
    offset += used;
    if (!Take(run, event)) return false;
  }
  if (!Take(run, EndCsv(run.parser))) return false;
  if (!run.header_read) {
    Complain(run.input_name, 0,
             Translate("no header line naming the columns month, day, category, year and text"));
    return false;
  }
  return true;
}

}  // namespace

ReadEnd ReadCsvText(const ImportInput& input, IncomingNotes& notes, ImportReport& report) {
  CsvRun run{};
  run.input_name = input.where;
  run.named_encoding = input.encoding;
  run.notes = &notes;
  run.report = &report;
  const bool read = ReadRecords(run, input.text, input.length);
  return {read, run.charset_problem, run.charset.name};
}

const ImportFormat kCsvImport = {"CSV", nullptr, ReadCsvText};
