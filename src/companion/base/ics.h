// The iCalendar pieces of the export (RFC 5545): content lines folded at 75 octets, the first
// year of a yearly event, a stable identifier for each note, and times in UTC.
#pragma once

#include <cstdint>
#include <cstring>

#include "services/numbers.h"
#include "store/calendar.h"
#include "store/day_record.h"

// The longest line that FoldContentLine leaves whole, in octets.
constexpr int kFoldOctets = 75;

// Bytes that FoldContentLine may write for a line of that length, at most: every line but the last
// holds at least 70 of its bytes (74 or 75, less the bytes of a character or an escape put off to
// the next line), each break costs 3 bytes, and the line end 2.
constexpr int FoldedCapacity(int length) {
  return length + 3 * (length / 70 + 1) + 2;
}

// Writes the content line (UTF-8, without its line end) as lines of at most 75 octets, each
// ended by CRLF, every line after the first beginning with a space; returns the bytes written.
// A line is never broken inside a UTF-8 character, nor inside a backslash escape of a TEXT value.
int FoldContentLine(const char* line, int length, char* out);

// The year in which a note's yearly event first falls: its own year where that makes a valid
// date, else the first year after it that does (February 29 falls in leap years only). A year
// before 1 means none was given (kalvet stores 0 for a year that is no number) and starts at
// year 1; a year beyond 9999, possible only in a damaged book, starts at the last one that fits.
// December 31 never starts in 9999: the day after it, which calendars compute as the end of an
// all-day event, is beyond the last year they hold.
constexpr int FirstEventYear(int year, int month, int day) {
  int first = year < 1 ? 1 : year > kLastNoteYear ? kLastNoteYear : year;
  if (month == 12 && day == 31 && first == kLastNoteYear) first = kLastNoteYear - 1;
  if (month == 2 && day == 29) {
    while (!IsLeapYear(first)) ++first;
    if (first > kLastNoteYear) first = 9996;
  }
  return first;
}

// The 64-bit FNV-1a hash of the bytes.
uint64_t Fnv1aHash(const void* bytes, int64_t length);

// The same note for its identifier: the same category, year and text (the bytes beyond its
// length aside).
inline bool SameNote(const EntrySlot& a, const EntrySlot& b) {
  return a.category == b.category && a.year[0] == b.year[0] && a.year[1] == b.year[1] &&
         SlotTextLength(a) == SlotTextLength(b) &&
         memcmp(a.text, b.text, static_cast<size_t>(SlotTextLength(a))) == 0;
}

// A hash of the note's category, year and text, for its identifier.
uint64_t NoteHash(const EntrySlot& slot);

// The longest identifier that NoteUid writes.
constexpr int kNoteUidCapacity = 31;

// A name for the note that stays the same from one export to the next while the note is in the
// book: the day, the hash of the note (NoteHash), and which of the notes of the day with the same
// category, year and text it is, from 1 (at most 20; 99 at most in any name). Returns the length,
// kNoteUidCapacity at most; no terminator.
int NoteUid(int month, int day, uint64_t hash, int occurrence, char* out);

// The 16 lowercase hexadecimal digits of the hash, the highest first.
void PutNoteHash(uint64_t hash, char* out);

// NoteUid with the day given as its four digits, MMDD, as a writer of many names has them ready.
inline int NoteUidOfDay(const char* month_day, uint64_t hash, int occurrence, char* out) {
  memcpy(out, "kalvet-", 7);
  memcpy(out + 7, month_day, 4);
  out[11] = '-';
  PutNoteHash(hash, out + 12);
  out[28] = '-';
  if (occurrence >= 10) {
    PutTwoDigits(out + 29, occurrence);
    return 31;
  }
  out[29] = static_cast<char>('0' + occurrence);
  return 30;
}

struct UtcTime {
  int year, month, day, hour, minute, second;
};
UtcTime UtcOf(int64_t seconds_since_1970);
