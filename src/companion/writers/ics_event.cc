#include "companion/writers/ics_event.h"

#include <cstring>

#include "companion/base/ics.h"
#include "companion/base/note_text.h"
#include "companion/base/options.h"
#include "companion/readers/ics_reader.h"
#include "services/numbers.h"
#include "store/calendar.h"

const char kIcsCalendarHead[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//kalvet//kalvet-export " KALVET_VERSION
    "//EN\r\nCALSCALE:GREGORIAN\r\n";
const char kIcsCalendarTail[] = "END:VCALENDAR\r\n";

namespace {

// The lines of an event around its values.
constexpr char kEventUid[] = "BEGIN:VEVENT\r\nUID:";
constexpr char kEventStamp[] = "\r\nDTSTAMP:";
constexpr char kEventStart[] = "\r\nDTSTART;VALUE=DATE:";
constexpr char kEventRule[] = "\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:";
// February 29 is a day of the book in every year: from a leap year's February 29, the last day of
// each February, so that the note falls on February 28 in the other years.
constexpr char kLeapDayRule[] = "\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1\r\nSUMMARY:";
constexpr char kEventSummary[] = "SUMMARY:";
constexpr char kEventCategories[] = "CATEGORIES:";
constexpr char kEventEnd[] = "TRANSP:TRANSPARENT\r\nEND:VEVENT\r\n";

template <size_t N>
constexpr int LengthOf(const char (&)[N]) {
  return static_cast<int>(N - 1);
}
constexpr int kSummaryLength = LengthOf(kEventSummary);

static_assert(sizeof(IcsEventLines::stamp) == LengthOf(kEventStamp) + 16 + LengthOf(kEventStart));

// The largest event: the longest identifier, the stamp, the date, the longer rule, the summary of
// the longest shown text folded, a category byte as its number, the three properties of kalvet's
// own (the bytes as 120 hexadecimal digits), and the end.
static_assert(LengthOf(kEventUid) + kNoteUidCapacity + sizeof(IcsEventLines::stamp) + 8 +
                  LengthOf(kLeapDayRule) - kSummaryLength +
                  FoldedCapacity(kSummaryLength + kShownTextCapacity) + LengthOf(kEventCategories) +
                  5 + (LengthOf(kIcsYearProperty) + 9) + (LengthOf(kIcsCategoryProperty) + 6) +
                  FoldedCapacity(LengthOf(kIcsBytesProperty) + 1 + 2 * SlotTextBytes) +
                  LengthOf(kEventEnd) <=
              kNoteEventCapacity);

template <size_t N>
char* PutLiteral(char* at, const char (&text)[N]) {
  memcpy(at, text, N - 1);
  return at + N - 1;
}

char* PutText(char* at, const char* text) {
  const size_t length = strlen(text);
  memcpy(at, text, length);
  return at + length;
}

// The month and day of each day of the book, and the four digits of both, looked up for every
// event.
struct EventTables {
  uint8_t month[DaysPerFile];
  uint8_t day[DaysPerFile];
  char digits[DaysPerFile][4];
};
constexpr EventTables MakeEventTables() {
  EventTables tables{};
  for (int i = 0; i < DaysPerFile; ++i) {
    const BookDay day = BookDayOf(i);
    tables.month[i] = static_cast<uint8_t>(day.month);
    tables.day[i] = static_cast<uint8_t>(day.day);
    tables.digits[i][0] = static_cast<char>('0' + day.month / 10);
    tables.digits[i][1] = static_cast<char>('0' + day.month % 10);
    tables.digits[i][2] = static_cast<char>('0' + day.day / 10);
    tables.digits[i][3] = static_cast<char>('0' + day.day % 10);
  }
  return tables;
}
constexpr EventTables kTables = MakeEventTables();
constexpr int kLeapDayIndex = BookDayIndex(2, 29);

// The ends of an event with a category letter and nothing of kalvet's own: CATEGORIES and the
// lines after it, in one piece for each letter.
struct EventEnds {
  char of[3][LengthOf(kEventCategories) + 3 + LengthOf(kEventEnd)];
};
constexpr EventEnds MakeEventEnds() {
  EventEnds ends{};
  for (int c = 0; c < 3; ++c) {
    char* at = ends.of[c];
    for (const char* p = kEventCategories; *p != '\0'; ++p) *at++ = *p;
    *at++ = static_cast<char>('A' + c);
    *at++ = '\r';
    *at++ = '\n';
    for (const char* p = kEventEnd; *p != '\0'; ++p) *at++ = *p;
  }
  return ends;
}
constexpr EventEnds kEventEnds = MakeEventEnds();

const OutputCharset& Utf8Output() {
  static OutputCharset charset;
  static bool opened = false;
  if (!opened) {
    opened = true;
    // A converter that cannot be had ends the run with its report rather than writing through
    // a converter that is not there.
    RequireCharset(OpenOutputCharset("UTF-8", &charset), "UTF-8");
  }
  return charset;
}

// CATEGORIES, the properties of kalvet's own that the note needs, and the end of the event.
char* PutEventEnd(const EntrySlot& slot, int year, bool exact, char* at) {
  at = PutLiteral(at, kEventCategories);
  const bool letter = slot.category >= 1 && slot.category <= 3;
  if (letter) {
    *at++ = CategoryLetter(slot.category);
  } else {
    at = PutDecimal(at, slot.category);
  }
  *at++ = '\r';
  *at++ = '\n';
  const int note_year = SlotYear(slot);
  if (year != note_year) {
    at = PutLiteral(at, kIcsYearProperty);
    *at++ = ':';
    at = PutDecimal(at, note_year);
    *at++ = '\r';
    *at++ = '\n';
  }
  if (!letter) {
    at = PutLiteral(at, kIcsCategoryProperty);
    *at++ = ':';
    at = PutDecimal(at, slot.category);
    *at++ = '\r';
    *at++ = '\n';
  }
  if (!exact) {
    char line[LengthOf(kIcsBytesProperty) + 1 + 2 * SlotTextBytes];
    char* p = PutLiteral(line, kIcsBytesProperty);
    *p++ = ':';
    for (int i = 0; i < SlotTextLength(slot); ++i) {
      const auto b = static_cast<unsigned char>(slot.text[i]);
      *p++ = kUpperHexDigits[b >> 4];
      *p++ = kUpperHexDigits[b & 0xF];
    }
    at += FoldContentLine(line, static_cast<int>(p - line), at);
  }
  return PutLiteral(at, kEventEnd);
}

}  // namespace

IcsStamp IcsStampOf(int64_t seconds) {
  const UtcTime time = UtcOf(seconds);
  IcsStamp stamp;
  char* at = PutTwoDigits(PutTwoDigits(stamp.text, time.year / 100 % 100), time.year % 100);
  at = PutTwoDigits(PutTwoDigits(at, time.month), time.day);
  *at++ = 'T';
  at = PutTwoDigits(PutTwoDigits(PutTwoDigits(at, time.hour), time.minute), time.second);
  *at++ = 'Z';
  *at = '\0';
  return stamp;
}

IcsEventLines IcsEventLinesOf(const IcsStamp& stamp) {
  IcsEventLines lines;
  char* at = PutLiteral(lines.stamp, kEventStamp);
  memcpy(at, stamp.text, sizeof stamp.text - 1);
  memcpy(at + sizeof stamp.text - 1, kEventStart, static_cast<size_t>(LengthOf(kEventStart)));
  return lines;
}

void CountOccurrences(const DayRecord& record, DayNoteIds* ids) {
  // Each note looked up by its hash among the day's different notes before it, in a table of 64
  // places (a third of them used at most), from the place of the hash's highest bits on: a full
  // compare only where a hash is equal. A place holds a note's hash, its first slot and its count.
  constexpr int kPlaceBits = 6;
  constexpr int kPlaces = 1 << kPlaceBits;
  static_assert(kPlaces <= 64 && kPlaces >= 3 * SlotsPerDay);
  uint64_t hashes[kPlaces];
  uint8_t first[kPlaces];
  uint8_t counts[kPlaces];
  uint64_t taken = 0;
  for (int s = 0; s < SlotsPerDay; ++s) {
    const EntrySlot& slot = record.slots[s];
    if (slot.category == kEmptySlot) continue;
    const uint64_t hash = ids->hash[s];
    unsigned at = static_cast<unsigned>(hash >> (64 - kPlaceBits));
    while ((taken >> at & 1) != 0 &&
           (hashes[at] != hash || !SameNote(record.slots[first[at]], slot))) {
      at = (at + 1) % kPlaces;
    }
    if ((taken >> at & 1) == 0) {
      taken |= uint64_t{1} << at;
      hashes[at] = hash;
      first[at] = static_cast<uint8_t>(s);
      counts[at] = 0;
    }
    ids->occurrence[s] = ++counts[at];
  }
}

void IdentifyDayNotes(const DayRecord& record, DayNoteIds* ids) {
  for (int s = 0; s < SlotsPerDay; ++s) {
    if (record.slots[s].category != kEmptySlot) ids->hash[s] = NoteHash(record.slots[s]);
  }
  CountOccurrences(record, ids);
}

int WriteNoteEvent(const EntrySlot& slot, int day_index, uint64_t hash, int occurrence,
                   const IcsEventLines& lines, char* out) {
  const int month = kTables.month[day_index];
  const int day = kTables.day[day_index];
  char* at = PutLiteral(out, kEventUid);
  at += NoteUidOfDay(kTables.digits[day_index], hash, occurrence, at);
  // Speed: the lines from the UID's end to DTSTART's value, made once for the run.
  memcpy(at, lines.stamp, sizeof lines.stamp);
  at += sizeof lines.stamp;
  const int note_year = SlotYear(slot);
  const int year = FirstEventYear(note_year, month, day);
  at = PutTwoDigits(PutTwoDigits(at, year / 100), year % 100);
  memcpy(at, kTables.digits[day_index], 4);
  at += 4;
  at = day_index == kLeapDayIndex ? PutLiteral(at, kLeapDayRule) : PutLiteral(at, kEventRule);
  // Speed: the summary is written where it goes, and only a line too long to stay whole is
  // copied to be folded.
  char* const summary = at - kSummaryLength;
  bool exact = true;
  const int shown =
      ShowNoteText(Utf8Output(), slot.text, SlotTextLength(slot), TextEscape::kIcs, at, &exact);
  // A calendar's text drops the spaces at its ends, and so does the reader: a note's own are
  // carried in its bytes.
  const int text_length = SlotTextLength(slot);
  if (text_length > 0 && (slot.text[0] == ' ' || slot.text[text_length - 1] == ' ')) {
    exact = false;
  }
  if (kSummaryLength + shown <= kFoldOctets) {
    at += shown;
    *at++ = '\r';
    *at++ = '\n';
  } else {
    char line[kSummaryLength + kShownTextCapacity];
    memcpy(line, summary, static_cast<size_t>(kSummaryLength + shown));
    at = summary + FoldContentLine(line, kSummaryLength + shown, summary);
  }
  if (slot.category >= 1 && slot.category <= 3 && year == note_year && exact) {
    // Speed: the usual end, a category letter and nothing of kalvet's own, in one piece.
    memcpy(at, kEventEnds.of[slot.category - 1], sizeof kEventEnds.of[0]);
    return static_cast<int>(at + sizeof kEventEnds.of[0] - out);
  }
  return static_cast<int>(PutEventEnd(slot, year, exact, at) - out);
}

int WriteNoteEvent(const EntrySlot& slot, int day_index, int occurrence, const IcsStamp& stamp,
                   char* out) {
  return WriteNoteEvent(slot, day_index, NoteHash(slot), occurrence, IcsEventLinesOf(stamp), out);
}

int WriteNoteCalendar(const EntrySlot& slot, int day_index, int occurrence, const IcsStamp& stamp,
                      char* out) {
  char* at = PutText(out, kIcsCalendarHead);
  at += WriteNoteEvent(slot, day_index, occurrence, stamp, at);
  at = PutText(at, kIcsCalendarTail);
  return static_cast<int>(at - out);
}
