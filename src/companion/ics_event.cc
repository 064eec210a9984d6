#include "companion/ics_event.h"

#include <cstring>

#include "companion/digits.h"
#include "companion/ics.h"
#include "companion/ics_reader.h"
#include "companion/incoming.h"
#include "companion/note_text.h"
#include "platform/cp932.h"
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
constexpr char kEventRule[] = "\r\nRRULE:FREQ=YEARLY\r\n";
// February 29 is a day of the book in every year: from a leap year's February 29, the last day of
// each February, so that the note falls on February 28 in the other years.
constexpr char kLeapDayRule[] = "\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1\r\n";
constexpr char kEventSummary[] = "SUMMARY:";
constexpr char kEventCategories[] = "CATEGORIES:";
constexpr char kEventEnd[] = "TRANSP:TRANSPARENT\r\nEND:VEVENT\r\n";

template <size_t N>
constexpr int LengthOf(const char (&)[N]) {
  return static_cast<int>(N - 1);
}
constexpr int kSummaryLength = LengthOf(kEventSummary);

// The largest event: the longest identifier, the stamp, the date, the longer rule, the summary of
// the longest shown text folded, a category byte as its number, the three properties of kalvet's
// own (the bytes as 120 hexadecimal digits), and the end.
static_assert(LengthOf(kEventUid) + kNoteUidCapacity + LengthOf(kEventStamp) + 16 +
                  LengthOf(kEventStart) + 8 + LengthOf(kLeapDayRule) +
                  FoldedCapacity(kSummaryLength + kShownTextCapacity) + LengthOf(kEventCategories) +
                  5 + (LengthOf(kIcsYearProperty) + 9) + (LengthOf(kIcsCategoryProperty) + 6) +
                  FoldedCapacity(LengthOf(kIcsBytesProperty) + 1 + 2 * SlotTextBytes) +
                  LengthOf(kEventEnd) <=
              kNoteEventCapacity);

char* PutLiteral(char* at, const char* text) {
  const size_t length = strlen(text);
  memcpy(at, text, length);
  return at + length;
}

char* PutTwoDigits(char* at, int value) {
  return PutFixedDigits(at, value, 2);
}

char* PutNumber(char* at, int value) {
  if (value < 0) {
    *at++ = '-';
    value = -value;
  }
  char digits[8];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) *at++ = digits[--count];
  return at;
}

bool SameNote(const EntrySlot& a, const EntrySlot& b) {
  return a.category == b.category && SlotYear(a) == SlotYear(b) &&
         SlotTextLength(a) == SlotTextLength(b) &&
         memcmp(a.text, b.text, static_cast<size_t>(SlotTextLength(a))) == 0;
}

const OutputCharset& Utf8Output() {
  static OutputCharset charset;
  static bool opened = false;
  if (!opened) {
    opened = true;
    OpenOutputCharset("UTF-8", &charset);
  }
  return charset;
}

// A lead byte of the rows where CP932 holds characters twice (NEC's row 13, NEC's selection of
// IBM's extensions, IBM's extensions): such a character comes back from UTF-8 as its other form.
bool MayBeTwice(unsigned char lead) {
  return lead == 0x87 || lead == 0xED || lead == 0xEE || lead >= 0xFA;
}

// The shown text stands for the stored bytes exactly: no replacement in it, no lead byte that
// the 60-byte cut left alone at the end (which the shown text drops), and no character that
// comes back from UTF-8 as other bytes.
bool ShownExactly(const EntrySlot& slot, const char* shown, int shown_length) {
  for (int i = 0; i + 2 < shown_length; ++i) {
    if (shown[i] == '\xEF' && shown[i + 1] == '\xBF' && shown[i + 2] == '\xBD') return false;
  }
  const int length = SlotTextLength(slot);
  const auto* text = reinterpret_cast<const unsigned char*>(slot.text);
  bool lone_lead_at_end = false;
  bool twice = false;
  for (int i = 0; i < length;) {
    if (IsCp932LeadByte(text[i]) && i + 1 < length && IsCp932TrailByte(text[i + 1])) {
      twice = twice || MayBeTwice(text[i]);
      i += 2;
    } else {
      lone_lead_at_end = i == length - 1 && IsCp932LeadByte(text[i]);
      ++i;
    }
  }
  if (lone_lead_at_end && length == SlotTextBytes) return false;
  if (!twice) return true;
  // Back from UTF-8, as the import reads it.
  EntrySlot back{};
  const SlotTextResult result = SlotTextFromUtf8(shown, shown_length, back);
  return result.fault == IncomingFault::kNone && back.text_length == length &&
         memcmp(back.text, slot.text, static_cast<size_t>(length)) == 0;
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

int NoteOccurrence(const DayRecord& record, int slot) {
  // An empty slot is never the same as the note: its category differs.
  int occurrence = 1;
  for (int k = 0; k < slot; ++k) {
    if (SameNote(record.slots[k], record.slots[slot])) ++occurrence;
  }
  return occurrence;
}

int WriteNoteEvent(const EntrySlot& slot, int day_index, int occurrence, const IcsStamp& stamp,
                   char* out) {
  const BookDay book_day = BookDayOf(day_index);
  const int month = book_day.month;
  const int day = book_day.day;
  char* at = PutLiteral(out, kEventUid);
  at += NoteUid(month, day, NoteHash(slot), occurrence, at);
  at = PutLiteral(at, kEventStamp);
  at = PutLiteral(at, stamp.text);
  at = PutLiteral(at, kEventStart);
  const int note_year = SlotYear(slot);
  const int year = FirstEventYear(note_year, month, day);
  at = PutTwoDigits(PutTwoDigits(at, year / 100), year % 100);
  at = PutTwoDigits(PutTwoDigits(at, month), day);
  at = PutLiteral(at, month == 2 && day == 29 ? kLeapDayRule : kEventRule);
  char summary[kSummaryLength + kShownTextCapacity];
  memcpy(summary, kEventSummary, kSummaryLength);
  const int shown = ShowNoteText(Utf8Output(), slot.text, SlotTextLength(slot), TextEscape::kIcs,
                                 summary + kSummaryLength);
  at += FoldContentLine(summary, kSummaryLength + shown, at);
  at = PutLiteral(at, kEventCategories);
  const bool letter = slot.category >= 1 && slot.category <= 3;
  if (letter) {
    *at++ = CategoryLetter(slot.category);
  } else {
    at = PutNumber(at, slot.category);
  }
  *at++ = '\r';
  *at++ = '\n';
  if (year != note_year) {
    at = PutLiteral(at, kIcsYearProperty);
    *at++ = ':';
    at = PutNumber(at, note_year);
    *at++ = '\r';
    *at++ = '\n';
  }
  if (!letter) {
    at = PutLiteral(at, kIcsCategoryProperty);
    *at++ = ':';
    at = PutNumber(at, slot.category);
    *at++ = '\r';
    *at++ = '\n';
  }
  if (!ShownExactly(slot, summary + kSummaryLength, shown)) {
    char line[LengthOf(kIcsBytesProperty) + 1 + 2 * SlotTextBytes];
    char* p = PutLiteral(line, kIcsBytesProperty);
    *p++ = ':';
    constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < SlotTextLength(slot); ++i) {
      const auto b = static_cast<unsigned char>(slot.text[i]);
      *p++ = kHex[b >> 4];
      *p++ = kHex[b & 0xF];
    }
    at += FoldContentLine(line, static_cast<int>(p - line), at);
  }
  at = PutLiteral(at, kEventEnd);
  return static_cast<int>(at - out);
}

int WriteNoteCalendar(const EntrySlot& slot, int day_index, int occurrence, const IcsStamp& stamp,
                      char* out) {
  char* at = PutLiteral(out, kIcsCalendarHead);
  at += WriteNoteEvent(slot, day_index, occurrence, stamp, at);
  at = PutLiteral(at, kIcsCalendarTail);
  return static_cast<int>(at - out);
}
