// One note as one iCalendar event (RFC 5545), as kalvet-export writes each note of a book and as a
// calendar folder (a vdir) keeps it in a file of its own.
//
// Guarantees, kept from one version to the next:
// - The event is a yearly all-day VEVENT on the note's day: DTSTART;VALUE=DATE in the first year
//   that makes the date valid from the note's own (FirstEventYear), RRULE:FREQ=YEARLY, and for
//   February 29 BYMONTH=2;BYMONTHDAY=-1, so that it falls on February 28 in common years.
// - Its UID is NoteUid of the day, the note's category, year and text, and its occurrence among
//   the notes of its day alike in those: the same note gets the same UID in every export.
// - SUMMARY is the text in UTF-8 (control bytes as their pictures U+2400 to U+2421), folded at
//   75 octets; CATEGORIES is the category's letter (its number for a category byte beyond C).
// - What a calendar cannot show is carried in X-KALVET-YEAR (a year before 1, after 9999, of a
//   February 29 that falls in no leap year, or of December 31 of 9999, whose event starts a year
//   before so that a calendar's end of it, the next day, is a date), X-KALVET-CATEGORY (a
//   category byte beyond 3) and X-KALVET-BYTES (a text that UTF-8 cannot show byte for byte, or
//   with spaces at its ends, which a calendar's text drops), which ReadIcsText honours.
// - The writers write into the caller's buffer only and return the bytes written; nothing is
//   allocated.
#pragma once

#include "store/day_record.h"

// The largest event that WriteNoteEvent writes, and the largest calendar of WriteNoteCalendar.
constexpr int kNoteEventCapacity = 3072;
constexpr int kNoteCalendarCapacity = kNoteEventCapacity + 256;

// DTSTAMP in UTC, YYYYMMDDTHHMMSSZ, with its terminator.
struct IcsStamp {
  char text[17];
};
IcsStamp IcsStampOf(int64_t seconds_since_1970);

// The lines of an event that are the same for every note of a run, made once: from the end of
// the UID to the value of DTSTART, with the run's DTSTAMP.
struct IcsEventLines {
  char stamp[47];
};
IcsEventLines IcsEventLinesOf(const IcsStamp& stamp);

// The parts of the UIDs of a day's notes: each occupied slot's NoteHash, and which of the notes of
// the day alike in category, year and text it is, from 1 (an empty slot's are left as they were).
struct DayNoteIds {
  uint64_t hash[SlotsPerDay];
  uint8_t occurrence[SlotsPerDay];
};
void IdentifyDayNotes(const DayRecord& record, DayNoteIds* ids);

// The occurrences of IdentifyDayNotes from the hashes in ids: two notes are compared in full only
// where their hashes are equal, so notes that hash alike but differ are told apart.
void CountOccurrences(const DayRecord& record, DayNoteIds* ids);

// BEGIN:VEVENT to END:VEVENT, each line ended by CRLF, for the note of slot on day_index (0 to
// 365) with its hash (NoteHash) and occurrence, and the run's lines.
int WriteNoteEvent(const EntrySlot& slot, int day_index, uint64_t hash, int occurrence,
                   const IcsEventLines& lines, char* out);

// The same for one note by itself: its hash and lines made for it.
int WriteNoteEvent(const EntrySlot& slot, int day_index, int occurrence, const IcsStamp& stamp,
                   char* out);

// BEGIN:VCALENDAR, VERSION, PRODID and CALSCALE, then WriteNoteEvent, then END:VCALENDAR: a
// whole calendar of the one note, as a vdir's file holds it.
int WriteNoteCalendar(const EntrySlot& slot, int day_index, int occurrence, const IcsStamp& stamp,
                      char* out);

// The calendar's lines before the events and after them, as the export writes them.
extern const char kIcsCalendarHead[];
extern const char kIcsCalendarTail[];
