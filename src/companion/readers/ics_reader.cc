#include "companion/readers/ics_reader.h"

#include <cstddef>
#include <cstring>

#include "companion/base/ics.h"
#include "companion/base/note_text.h"
#include "companion/readers/content_line.h"
#include "companion/readers/ics_dates.h"
#include "companion/readers/import_format.h"
#include "platform/ascii.h"
#include "platform/companion.h"
#include "services/numbers.h"
#include "store/calendar.h"

namespace {

// A summary longer than this is known to be longer than a slot, whatever its characters.
constexpr int kSummaryCapacity = 1100;

struct Event {
  int64_t line;
  bool has_start;
  bool start_bad;
  CalendarDate start;
  bool has_end;
  CalendarDate end;
  bool has_duration;
  int64_t duration_seconds;
  bool has_rule;
  YearlyRule rule;
  bool extra_dates;       // an RDATE on another month and day than the start's, or a period
  int extra_count;        // the RDATE values on the start's month and day, checked at the end
  CalendarDate extra[4];  // the first of them, to compare with the start
  bool occurrence;        // RECURRENCE-ID
  bool cancelled;         // STATUS:CANCELLED
  int summary_length;
  int uid_length;
  bool uid_cut;
  SlotCategory category;  // from CATEGORIES: 1 to 3, or 0
  int category_number;    // the first of CATEGORIES that is a number 1 to 255, or 0
  bool has_own_year;
  int own_year;
  bool has_own_category;
  int own_category;
  bool has_own_bytes;
  int own_bytes_length;
  // The texts last: each is read only as far as its length tells, so that an event begins with
  // the members above cleared, and these as they are.
  char summary[kSummaryCapacity];
  char uid[kIncomingUidCapacity];
  char own_bytes[SlotTextBytes];
};

constexpr int kMaxDepth = 16;
constexpr int kNameCapacity = 32;

struct Components {
  char names[kMaxDepth][kNameCapacity];
  int lengths[kMaxDepth];
  int depth;  // may exceed kMaxDepth: the deeper names are not kept
};

template <size_t N>
bool TopIs(const Components& open, const char (&name)[N]) {
  return open.depth >= 1 && open.depth <= kMaxDepth &&
         IsName(open.names[open.depth - 1], open.lengths[open.depth - 1], name);
}

// The event lies within one day: an all-day event of one date, or a timed one that ends on its
// start's date (or at the midnight after it), or is shorter than a day (a dinner past midnight),
// on the day it starts.
bool OnOneDay(const Event& e) {
  // Speed: without an end or a duration an event ends on the day it starts (at its start, or at
  // the midnight after a date), told without counting days.
  if (!e.has_end && !e.has_duration) return true;
  const int64_t start_day = DaysFromCivil(e.start.year, e.start.month, e.start.day);
  int64_t end_seconds = SecondsOf(e.start) + (e.start.has_time ? 0 : 86400);
  if (e.has_end) {
    end_seconds = SecondsOf(e.end);
  } else if (e.has_duration) {
    end_seconds = SecondsOf(e.start) + e.duration_seconds;
  }
  if (end_seconds - SecondsOf(e.start) < 86400) return true;
  return end_seconds <= (start_day + 1) * 86400;
}

// The dates of an RDATE, a list: each must fall on the month and day of the start, which may come
// later in the event, so they are compared at its end; more than are kept, or a period, is another
// day all the same for the rule they stand for.
void TakeExtraDates(Event& e, const ContentLine& line) {
  int at = 0;
  while (at < line.value_length) {
    int end = at;
    while (end < line.value_length && line.value[end] != ',') ++end;
    CalendarDate date;
    const bool period = memchr(line.value + at, '/', static_cast<size_t>(end - at)) != nullptr;
    if (period || !ParseCalendarDate(line.value + at, end - at, &date) || !date.has_year) {
      e.extra_dates = true;
    } else {
      ToLocalTime(date);
      if (e.extra_count < 4) {
        e.extra[e.extra_count] = date;
      } else if (date.month != e.extra[0].month || date.day != e.extra[0].day) {
        e.extra_dates = true;
      }
      ++e.extra_count;
    }
    at = end + 1;
  }
}

// Every RDATE falls on the start's month and day.
bool ExtraDatesOnItsDay(const Event& e) {
  if (e.extra_dates) return false;
  const int kept = e.extra_count < 4 ? e.extra_count : 4;
  for (int i = 0; i < kept; ++i) {
    if (e.extra[i].month != e.start.month || e.extra[i].day != e.start.day) return false;
  }
  return true;
}

// The kinds of line the reader tells apart, in the order of kIcsLineNames.
enum IcsLine {
  kBeginLine,
  kEndLine,
  kStartLine,
  kEndDateLine,
  kDurationLine,
  kRuleLine,
  kExtraDatesLine,
  kStatusLine,
  kOccurrenceLine,
  kSummaryLine,
  kUidLine,
  kCategoriesLine,
  kOwnYearLine,
  kOwnCategoryLine,
  kOwnBytesLine,
  kOtherLine,
};
constexpr LineName kIcsLineNames[] = {
    Named("BEGIN"),
    Named("END"),
    Named("DTSTART"),
    Named("DTEND"),
    Named("DURATION"),
    Named("RRULE"),
    Named("RDATE"),
    Named("STATUS"),
    Named("RECURRENCE-ID"),
    Named("SUMMARY"),
    Named("UID"),
    Named("CATEGORIES"),
    Named(kIcsYearProperty),
    Named(kIcsCategoryProperty),
    Named(kIcsBytesProperty),
};
static_assert(sizeof kIcsLineNames / sizeof kIcsLineNames[0] == kOtherLine);
constexpr LineKinds kIcsLineKinds = MakeLineKinds(kIcsLineNames);

void TakeProperty(Event& e, const ContentLine& line, int kind, IncomingNotes& notes) {
  if (kind == kStartLine) {
    e.has_start = ParseCalendarDate(line.value, line.value_length, &e.start) && e.start.has_year;
    e.start_bad = !e.has_start;
    if (e.has_start) ToLocalTime(e.start);
  } else if (kind == kEndDateLine) {
    e.has_end = ParseCalendarDate(line.value, line.value_length, &e.end) && e.end.has_year;
    if (e.has_end) ToLocalTime(e.end);
  } else if (kind == kDurationLine) {
    e.has_duration = ParseDuration(line.value, line.value_length, &e.duration_seconds);
  } else if (kind == kRuleLine) {
    if (e.has_rule) {
      e.rule.other = true;  // two rules: more days than one rule gives
    } else {
      e.rule = ParseRule(line.value, line.value_length);
    }
    e.has_rule = true;
  } else if (kind == kExtraDatesLine) {
    TakeExtraDates(e, line);
  } else if (kind == kStatusLine) {
    e.cancelled = IsName(line.value, line.value_length, "CANCELLED");
  } else if (kind == kOccurrenceLine) {
    e.occurrence = true;
  } else if (kind == kSummaryLine) {
    e.summary_length = AsOneLine(e.summary, UnescapeValue(line, e.summary, kSummaryCapacity));
  } else if (kind == kUidLine) {
    e.uid_length = UnescapeValue(line, e.uid, kIncomingUidCapacity);
    e.uid_cut = line.value_length > kIncomingUidCapacity;
  } else if (kind == kCategoriesLine) {
    // Speed: a category of one letter (as kalvet-export writes it) taken without unescaping.
    if (line.value_length == 1 && line.value[0] >= 'A' && line.value[0] <= 'C') {
      if (e.category == 0) e.category = CategoryOfLetter(line.value[0]);
      return;
    }
    int at = 0;
    while ((e.category == 0 || e.category_number == 0) && at < line.value_length) {
      char one[kContentLineCapacity];
      int used = 0;
      const int length = UnescapeText(line.value + at, line.value_length - at, ',', one, &used);
      if (e.category == 0 && length == 1 && one[0] >= 'A' && one[0] <= 'C') {
        e.category = CategoryOfLetter(one[0]);
      }
      int number = 0;
      if (e.category_number == 0 && ParseNumber(one, length, 1, 255, &number)) {
        e.category_number = number;
      }
      at += used + 1;
    }
  } else if (kind == kOwnYearLine) {
    e.has_own_year = ParseNumber(line.value, line.value_length, -32768, 32767, &e.own_year);
    if (!e.has_own_year)
      AddIncomingProblem(notes, IncomingFault::kBadNumber, line.line, kFieldYear);
  } else if (kind == kOwnCategoryLine) {
    e.has_own_category = ParseNumber(line.value, line.value_length, 1, 255, &e.own_category);
    if (!e.has_own_category) {
      AddIncomingProblem(notes, IncomingFault::kBadNumber, line.line, kFieldCategory);
    }
  } else if (kind == kOwnBytesLine) {
    bool good = line.value_length % 2 == 0 && line.value_length <= 2 * SlotTextBytes;
    for (int i = 0; good && i < line.value_length; i += 2) {
      const int high = HexDigitValue(line.value[i]);
      const int low = HexDigitValue(line.value[i + 1]);
      good = high >= 0 && low >= 0;
      e.own_bytes[i / 2] = static_cast<char>(high << 4 | low);
    }
    e.has_own_bytes = good;
    e.own_bytes_length = good ? line.value_length / 2 : 0;
    if (!good) AddIncomingProblem(notes, IncomingFault::kBadNumber, line.line, kFieldBytes);
  }
}

// Whether the SUMMARY is the text that the event's X-KALVET-BYTES show as, in UTF-8, as
// kalvet-export writes it and as the SUMMARY is read.
bool SummaryShowsBytes(const Event& e) {
  // Opened once, where an event first carries the bytes: the same table for every later one.
  // Told by a flag, not a guarded static, whose guard would link the C++ library in.
  static OutputCharset utf8;
  static int opened = -1;  // not yet tried
  if (opened < 0) opened = OpenOutputCharset("UTF-8", &utf8) == CharsetProblem::kNone ? 1 : 0;
  if (opened == 0) return false;
  char shown[kShownTextCapacity];
  // As the SUMMARY was read: on one line, without spaces at its ends.
  const int length = AsOneLine(
      shown, ShowNoteText(utf8, e.own_bytes, e.own_bytes_length, TextEscape::kNone, shown));
  return length == e.summary_length && memcmp(shown, e.summary, static_cast<size_t>(length)) == 0;
}

void EndEvent(const Event& e, IncomingNotes& notes) {
  if (e.occurrence) {
    ++notes.skipped[kSkipOccurrence];
    return;
  }
  if (e.cancelled) {
    ++notes.skipped[kSkipCancelled];
    return;
  }
  if (!e.has_start) {
    if (e.start_bad) {
      AddIncomingProblem(notes, IncomingFault::kBadDate, e.line);
    } else {
      ++notes.skipped[kSkipNoDate];
    }
    return;
  }
  if (!ExtraDatesOnItsDay(e) || (e.has_rule && !YearlyOnItsDay(e.rule, e.start))) {
    ++notes.skipped[kSkipOtherRepeat];
    return;
  }
  if (!OnOneDay(e)) {
    ++notes.skipped[kSkipSeveralDays];
    return;
  }
  EntrySlot slot{};
  SlotTextResult text = {IncomingFault::kNone, false, false, 0, 0, false};
  // What kalvet wrote of its own counts only while the standard property beside it still says
  // what kalvet wrote with it: a calendar that keeps unknown properties may change the SUMMARY,
  // the DTSTART's year or the CATEGORIES, and the change wins.
  const bool own_bytes = e.has_own_bytes && SummaryShowsBytes(e);
  const bool own_year =
      e.has_own_year && e.start.year == FirstEventYear(e.own_year, e.start.month, e.start.day);
  const bool own_category =
      e.has_own_category && e.category == 0 && e.category_number == e.own_category;
  if (own_bytes) {
    memcpy(slot.text, e.own_bytes, static_cast<size_t>(e.own_bytes_length));
    slot.text_length = static_cast<uint8_t>(e.own_bytes_length);
  } else {
    text = SlotTextFromUtf8(e.summary, e.summary_length, slot);
    if (text.fault != IncomingFault::kNone) {
      AddIncomingProblem(notes, text.fault, e.line);
      return;
    }
    NoteTextNotices(notes, e.line, text);
  }
  slot.category = own_category                  ? static_cast<SlotCategory>(e.own_category)
                  : e.category != 0             ? e.category
                  : notes.default_category != 0 ? notes.default_category
                                                : SlotCategory{1};
  SetSlotYear(slot, static_cast<int16_t>(own_year ? e.own_year : e.start.year));
  AddIncomingNote(notes, e.line, BookDayIndex(e.start.month, e.start.day), slot, text.cut,
                  {e.uid, e.uid_length, e.uid_cut});
}

// What one reading of a text holds: its lines, the components open and the event being read.
struct IcsReading {
  ContentLineReader lines;
  Components open;
  Event event;
};

void ReadIcs(IcsReading& reading, const char* text, int64_t length, IncomingNotes& notes) {
  ContentLineReader& reader = reading.lines;
  Components& open = reading.open;
  Event& event = reading.event;
  StartContentLines(reader, text, length);
  open.depth = 0;
  int calendars = 0;      // the VCALENDARs open, each inside the one before, the first at the top
  bool in_event = false;  // inside a VEVENT, at any depth of its subcomponents
  int event_depth = 0;
  ContentLine line;
  int64_t last_line = 1;
  for (;;) {
    // Speed: the lines as kalvet-export writes them told by their first bytes, their kind with
    // them; those that no note uses (DTSTAMP, TRANSP) passed over whole.
    int kind = -1;
    switch (reader.at < reader.length ? reader.text[reader.at] : 0) {
      case 'B':
        if (TakeLineBeginning(reader, "BEGIN:", 5, &line)) kind = kBeginLine;
        break;
      case 'E':
        if (TakeLineBeginning(reader, "END:", 3, &line)) kind = kEndLine;
        break;
      case 'U':
        if (TakeLineBeginning(reader, "UID:", 3, &line)) kind = kUidLine;
        break;
      case 'D':
        if (SkipLineBeginning(reader, "DTSTAMP:", &last_line)) continue;
        if (TakeLineBeginning(reader, "DTSTART;VALUE=DATE:", 7, &line)) kind = kStartLine;
        break;
      case 'R':
        if (TakeLineBeginning(reader, "RRULE:", 5, &line)) kind = kRuleLine;
        break;
      case 'S':
        if (TakeLineBeginning(reader, "SUMMARY:", 7, &line)) kind = kSummaryLine;
        break;
      case 'C':
        if (TakeLineBeginning(reader, "CATEGORIES:", 10, &line)) kind = kCategoriesLine;
        break;
      case 'T':
        if (SkipLineBeginning(reader, "TRANSP:", &last_line)) continue;
        break;
      default:
        break;
    }
    if (kind >= 0) {
      last_line = line.line;
    } else {
      if (!NextContentLine(reader, &line)) break;
      last_line = line.line;
      if (line.no_colon) {
        AddIncomingProblem(notes, IncomingFault::kNoColon, line.line);
        continue;
      }
      kind = LineKindOf(line, kIcsLineKinds);
    }
    if (kind == kBeginLine) {
      // Directly in the text, or in a VCALENDAR, or in one inside another.
      const bool top = open.depth == calendars;
      if (top && IsName(line.value, line.value_length, "VCALENDAR")) ++calendars;
      if (open.depth < kMaxDepth) {
        const int n = line.value_length < kNameCapacity ? line.value_length : kNameCapacity;
        memcpy(open.names[open.depth], line.value, static_cast<size_t>(n));
        open.lengths[open.depth] = n;
      }
      ++open.depth;
      if (!top || in_event) continue;
      if (TopIs(open, "VEVENT")) {
        in_event = true;
        event_depth = open.depth;
        // Speed: the members before the texts cleared, not the 1.4 KB of the texts.
        memset(&event, 0, offsetof(Event, summary));
        event.line = line.line;
      } else if (TopIs(open, "VTODO")) {
        ++notes.skipped[kSkipTask];
      } else if (TopIs(open, "VJOURNAL")) {
        ++notes.skipped[kSkipJournal];
      } else if (!TopIs(open, "VTIMEZONE") && !TopIs(open, "VCALENDAR")) {
        ++notes.skipped[kSkipOtherComponent];
      }
      continue;
    }
    if (kind == kEndLine) {
      if (open.depth == 0) {
        AddIncomingProblem(notes, IncomingFault::kUnmatchedEnd, line.line);
        continue;
      }
      // Speed: the name as it was written at BEGIN (most are) told by memcmp, not a byte at a time.
      if (open.depth <= kMaxDepth &&
          !(open.lengths[open.depth - 1] == line.value_length &&
            memcmp(open.names[open.depth - 1], line.value,
                   static_cast<size_t>(line.value_length)) == 0) &&
          !SameIgnoringAsciiCase(open.names[open.depth - 1], open.lengths[open.depth - 1],
                                 line.value, line.value_length)) {
        AddIncomingProblem(notes, IncomingFault::kUnmatchedEnd, line.line);
      }
      if (in_event && open.depth == event_depth) {
        in_event = false;
        EndEvent(event, notes);
      }
      if (open.depth == calendars) --calendars;
      --open.depth;
      continue;
    }
    if (in_event && open.depth == event_depth) TakeProperty(event, line, kind, notes);
  }
  if (open.depth > 0) AddIncomingProblem(notes, IncomingFault::kUnclosed, last_line);
}

}  // namespace

void ReadIcsText(const char* text, int64_t length, IncomingNotes& notes) {
  IcsReading reading;
  ReadIcs(reading, text, length, notes);
}

bool LooksLikeIcs(const char* text, int64_t length) {
  // A calendar folder's file may hold a component without the calendar around it.
  return BeginsWithLine(text, length, "BEGIN:VCALENDAR") ||
         BeginsWithLine(text, length, "BEGIN:VEVENT") ||
         BeginsWithLine(text, length, "BEGIN:VTODO") ||
         BeginsWithLine(text, length, "BEGIN:VJOURNAL");
}

namespace {

ReadEnd ReadIcsInput(const ImportInput& input, IncomingNotes& notes, ImportReport&) {
  ReadIcsText(input.text, input.length, notes);
  return {true, CharsetProblem::kNone, nullptr};
}

}  // namespace

const ImportFormat kIcsImport = {"iCalendar", LooksLikeIcs, ReadIcsInput};
