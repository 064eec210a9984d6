// What the formats of kalvet-export share: the run, a note as a format writes it, the pieces of
// a line, and the table row that each export_FORMAT.cc of this folder defines.
#pragma once

#include <cstring>

#include "companion/base/note_text.h"
#include "companion/base/output.h"
#include "companion/writers/ics_event.h"
#include "services/numbers.h"
#include "store/calendar.h"
#include "store/day_record.h"
#include "store/window.h"

// ---- Pieces of a line

// A, B or C; a category byte that is none of them, found only in a damaged book, as its number.
inline char* PutCategory(char* at, SlotCategory category) {
  if (category >= 1 && category <= 3) {
    *at++ = CategoryLetter(category);
    return at;
  }
  return PutDecimal(at, category);
}

// ---- The formats

// One export, from its command line to its last byte: what the formats write with and where,
// and the book's records with the days asked for. RunExport holds it in static storage (the
// records and the output's buffer are large) and hands it down.
struct ExportRun {
  OutputCharset charset;
  IcsEventLines ics;  // the events' lines of the run, with DTSTAMP the book's last change
  Output out;
  bool notes_written;  // a note is written already: JSON puts a comma before the next
  DayWindow window;
  DayRecord records[DaysPerFile];
};

// A note as a format writes it: its day, the record in memory that holds it, its slot there and
// its number in the day (from 1, as the list numbers).
struct NoteAt {
  BookDay day;
  const DayRecord& record;
  int slot;
  int ordinal;
};

// How a format of one note a line writes the fields before the text: the byte after the month
// and the one after each other field; aligned as kalvet lists (month and day in two digits, the
// number right-aligned in two places and the year in four) or each number as it is.
struct NoteFieldsShape {
  char after_month;
  char separator;
  bool aligned;
};

// The note's month, day, category, number and year, each followed by its separator. Speed:
// inlined, as the lines it replaced were (called, it costs an export in CSV 8% more).
template <NoteFieldsShape kShape>
[[gnu::always_inline]] inline char* PutNoteFields(char* at, const NoteAt& note) {
  const BookDay day = note.day;
  const EntrySlot& slot = note.record.slots[note.slot];
  if constexpr (kShape.aligned) {
    at = PutTwoDigits(at, day.month);
    *at++ = kShape.after_month;
    at = PutTwoDigits(at, day.day);
  } else {
    at = PutDecimal(at, day.month);
    *at++ = kShape.after_month;
    at = PutDecimal(at, day.day);
  }
  *at++ = kShape.separator;
  at = PutCategory(at, slot.category);
  *at++ = kShape.separator;
  at = PutRight(at, note.ordinal, kShape.aligned ? 2 : 0);
  *at++ = kShape.separator;
  at = PutRight(at, SlotYear(slot), kShape.aligned ? 4 : 0);
  *at++ = kShape.separator;
  return at;
}

// Every occupied slot of the day's record, in slot order, numbered from 1 as the list does,
// each written by the format's writer of one note (inlined here: one call a day, not a note).
template <void (*WriteNote)(ExportRun&, const NoteAt&)>
void WriteDay(ExportRun& run, int day_index, const DayRecord& record) {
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
  void (*day)(ExportRun& run, int day_index, const DayRecord& record);
  const char* tail;  // after them
  bool utf8_only;    // written in UTF-8 whatever the encoding, and with no byte order mark
};

// The formats, in the order --help and the messages name them.
extern const ExportFormat kTextFormat;
extern const ExportFormat kCsvFormat;
extern const ExportFormat kIcsFormat;
extern const ExportFormat kJsonFormat;
