#include "companion/ics_event.h"

#include <cstring>

#include "companion/ics.h"
#include "companion/ics_reader.h"
#include "companion/note_text.h"
#include "companion/word_scan.h"
#include "platform/cp932.h"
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

// The month and day of each day of the book, looked up for every event.
struct EventTables {
  uint8_t month[DaysPerFile];
  uint8_t day[DaysPerFile];
};
constexpr EventTables MakeEventTables() {
  EventTables tables{};
  for (int i = 0; i < DaysPerFile; ++i) {
    const BookDay day = BookDayOf(i);
    tables.month[i] = static_cast<uint8_t>(day.month);
    tables.day[i] = static_cast<uint8_t>(day.day);
  }
  return tables;
}
constexpr EventTables kTables = MakeEventTables();

bool SameNote(const EntrySlot& a, const EntrySlot& b) {
  return a.category == b.category && a.year[0] == b.year[0] && a.year[1] == b.year[1] &&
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

// The lead bytes of the rows where CP932 holds characters twice: NEC's row 13 (87h), NEC's
// selection of IBM's extensions (EDh, EEh) and IBM's extensions (FAh). A trail byte of the same
// value only costs the closer look of ComesBackOtherwise.
struct TwiceLeads {
  bool of[256];
  // Speed: the lead and trail bytes of CP932 looked up, for the closer look's walk.
  bool lead[256];
  bool trail[256];
};
constexpr TwiceLeads MakeTwiceLeads() {
  TwiceLeads leads{};
  leads.of[0x87] = leads.of[0xED] = leads.of[0xEE] = leads.of[0xFA] = true;
  for (int b = 0; b < 256; ++b) {
    leads.lead[b] = IsCp932LeadByte(static_cast<unsigned char>(b));
    leads.trail[b] = IsCp932TrailByte(static_cast<unsigned char>(b));
  }
  return leads;
}
constexpr TwiceLeads kTwiceLeads = MakeTwiceLeads();

// The double-byte character comes back from UTF-8 as the bytes of its other form: NEC's row 13
// has ≒ ≡ ∫ √ ⊥ ∠ ∵ ∩ ∪ of row 2 too, NEC's selection all of IBM's extensions, and IBM's
// extensions the Roman numerals, ¬, ㈱, №, ℡ and ∵ of the rows before.
bool ComesBackOtherwise(unsigned char lead, unsigned char trail) {
  switch (lead) {
    case 0x87:
      return trail == 0x90 || trail == 0x91 || trail == 0x92 || trail == 0x95 || trail == 0x96 ||
             trail == 0x97 || trail == 0x9A || trail == 0x9B || trail == 0x9C;
    case 0xED:
    case 0xEE:
      return true;
    case 0xFA:
      return (trail >= 0x4A && trail <= 0x54) || (trail >= 0x58 && trail <= 0x5B);
    default:
      return false;
  }
}

// The shown text stands for the stored bytes exactly: no replacement in it, no lead byte that
// the 60-byte cut left alone at the end (which the shown text drops), and no character that
// comes back from UTF-8 as other bytes. Run for every event, so the common case costs little.
bool ShownExactly(const EntrySlot& slot, const char* shown, int shown_length) {
  const char* const end = shown + shown_length;
  for (const char* at = shown;
       (at = static_cast<const char*>(memchr(at, '\xEF', static_cast<size_t>(end - at)))) !=
       nullptr;
       ++at) {
    if (end - at >= 3 && at[1] == '\xBF' && at[2] == '\xBD') return false;
  }
  const int length = SlotTextLength(slot);
  const auto* text = reinterpret_cast<const unsigned char*>(slot.text);
  bool candidate = length == SlotTextBytes && IsCp932LeadByte(text[length - 1]);
  int i = 0;
  for (; !candidate && i + 8 <= length; i += 8) {
    const uint64_t word = LoadWord(slot.text + i);
    candidate = (word & kByteHighs) != 0 && (HasByte(word, 0x87) || HasByte(word, 0xED) ||
                                             HasByte(word, 0xEE) || HasByte(word, 0xFA));
  }
  for (; !candidate && i < length; ++i) candidate = kTwiceLeads.of[text[i]];
  if (!candidate) return true;
  for (i = 0; i < length;) {
    if (kTwiceLeads.lead[text[i]] && i + 1 < length && kTwiceLeads.trail[text[i + 1]]) {
      if (kTwiceLeads.of[text[i]] && ComesBackOtherwise(text[i], text[i + 1])) return false;
      i += 2;
    } else {
      // A lead byte alone at the end of 60: the cut's.
      if (i == length - 1 && length == SlotTextBytes && IsCp932LeadByte(text[i])) return false;
      ++i;
    }
  }
  return true;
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
  const int month = kTables.month[day_index];
  const int day = kTables.day[day_index];
  char* at = PutLiteral(out, kEventUid);
  at += NoteUid(month, day, NoteHash(slot), occurrence, at);
  at = PutLiteral(at, kEventStamp);
  memcpy(at, stamp.text, sizeof stamp.text - 1);
  at += sizeof stamp.text - 1;
  at = PutLiteral(at, kEventStart);
  const int note_year = SlotYear(slot);
  const int year = FirstEventYear(note_year, month, day);
  at = PutTwoDigits(PutTwoDigits(at, year / 100), year % 100);
  at = PutTwoDigits(PutTwoDigits(at, month), day);
  at = month == 2 && day == 29 ? PutLiteral(at, kLeapDayRule) : PutLiteral(at, kEventRule);
  // Speed: the summary is written where it goes, and only a line too long to stay whole is
  // copied to be folded.
  char* const summary = at;
  at = PutLiteral(at, kEventSummary);
  const int shown =
      ShowNoteText(Utf8Output(), slot.text, SlotTextLength(slot), TextEscape::kIcs, at);
  const bool exact = ShownExactly(slot, at, shown);
  if (kSummaryLength + shown <= kFoldOctets) {
    at += shown;
    *at++ = '\r';
    *at++ = '\n';
  } else {
    char line[kSummaryLength + kShownTextCapacity];
    memcpy(line, summary, static_cast<size_t>(kSummaryLength + shown));
    at = summary + FoldContentLine(line, kSummaryLength + shown, summary);
  }
  at = PutLiteral(at, kEventCategories);
  const bool letter = slot.category >= 1 && slot.category <= 3;
  if (letter) {
    *at++ = CategoryLetter(slot.category);
  } else {
    at = PutDecimal(at, slot.category);
  }
  *at++ = '\r';
  *at++ = '\n';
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
  at = PutLiteral(at, kEventEnd);
  return static_cast<int>(at - out);
}

int WriteNoteCalendar(const EntrySlot& slot, int day_index, int occurrence, const IcsStamp& stamp,
                      char* out) {
  char* at = PutText(out, kIcsCalendarHead);
  at += WriteNoteEvent(slot, day_index, occurrence, stamp, at);
  at = PutText(at, kIcsCalendarTail);
  return static_cast<int>(at - out);
}
