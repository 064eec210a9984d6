// Reading iCalendar text (RFC 5545) into notes: what a calendar can hand over to a day book.
//
// Guarantees, kept from one version to the next:
// - ReadIcsText reads one whole text, of any number of VCALENDARs, and only adds to the caller's
//   IncomingNotes (incoming.h): notes, skip counts and problems. It allocates nothing, keeps no
//   pointer into the text, and may be called for any number of texts, one after the other.
// - The text is UTF-8, its lines ended by CR LF, LF, a lone CR or CR CR LF and folded or not, its
//   components in a VCALENDAR (or one inside another) or bare; VTIMEZONE components and
//   the subcomponents of an event (VALARM) are passed over; a missing UID or DTSTAMP is no fault.
// - A VEVENT becomes one note when it falls on one day of the year: not repeating and shorter
//   than a day (all-day, or timed as written in its own time zone, past midnight or not, on the
//   day it starts; a time in UTC, ending in Z, as the local clock shows it), or repeating every
//   year on its start's day (FREQ=YEARLY, INTERVAL 1, BYMONTH and BYMONTHDAY naming that day
//   only, a February 29 start with BYMONTHDAY=-1 included; UNTIL and COUNT ignored), or a rule
//   of its start alone (COUNT=1), with every RDATE on the start's month and day. A cancelled one
//   (STATUS:CANCELLED) is skipped. The note's
//   day is its start's month and day; its year its start's; its category the first of A, B or C
//   among its CATEGORIES, else notes.default_category; its text the SUMMARY, unescaped, each line
//   break a space, no spaces at its ends, control pictures undone, in CP932 (a character that
//   CP932 lacks as its closest form or "?", each told in notes.notices) and cut at 60 bytes at a
//   character boundary (IncomingNote::cut).
// - What kalvet-export writes for what a calendar cannot show wins over the rest while the
//   standard property beside it still says what kalvet wrote with it: X-KALVET-YEAR (any year of
//   a slot) beside the DTSTART year that kalvet gives that year, X-KALVET-CATEGORY (any category
//   byte 1 to 255) beside CATEGORIES of that number, X-KALVET-BYTES (the slot's exact text
//   bytes, in hexadecimal) beside the SUMMARY that they show as. So every slot written by
//   WriteNoteEvent (ics_event.h) reads back as the same category, year and text bytes, and a
//   calendar's change of the standard property, which keeps the unknown ones, wins.
// - Every other component is counted by its SkipKind; a fault is added to notes.problems with
//   the line it is on, and the notes read so far stay.
#pragma once

#include <cstdint>

#include "companion/readers/incoming.h"

// The properties of kalvet's own that carry what a calendar's event cannot.
constexpr char kIcsYearProperty[] = "X-KALVET-YEAR";
constexpr char kIcsCategoryProperty[] = "X-KALVET-CATEGORY";
constexpr char kIcsBytesProperty[] = "X-KALVET-BYTES";

void ReadIcsText(const char* text, int64_t length, IncomingNotes& notes);

// True when the text (after any UTF-8 byte order mark and blank lines) begins with
// BEGIN:VCALENDAR, in any case.
bool LooksLikeIcs(const char* text, int64_t length);
