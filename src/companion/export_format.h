// What the formats of kalvet-export share: the run, a note as a format writes it, the pieces of
// a line, and the table row each format's file defines (export_text.cc, export_csv.cc,
// export_ics.cc, export_json.cc).
#pragma once

#include <cstring>

#include "companion/ics_event.h"
#include "companion/note_text.h"
#include "companion/output.h"
#include "services/numbers.h"
#include "store/calendar.h"
#include "store/day_record.h"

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
inline constexpr DigitPairs kDigitPairs = MakeDigitPairs();

inline char* PutTwoDigits(char* at, int value) {
  at[0] = kDigitPairs.pair[value][0];
  at[1] = kDigitPairs.pair[value][1];
  return at + 2;
}

// The decimal form of value, right-aligned with spaces in a field of width and never cut, as
// kalvet lists numbers; width 0 writes the digits alone.
inline char* PutAnyNumber(char* at, int value, int width) {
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

inline char* PutDecimal(char* at, int value) {
  return PutRight(at, value, 0);
}

// A, B or C; a category byte that is none of them, found only in a damaged book, as its number.
inline char* PutCategory(char* at, SlotCategory category) {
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

// The formats, in the order --help and the messages name them.
extern const ExportFormat kTextFormat;
extern const ExportFormat kCsvFormat;
extern const ExportFormat kIcsFormat;
extern const ExportFormat kJsonFormat;
