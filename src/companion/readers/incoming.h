// Notes that come in from a calendar's or an address book's text, before they reach the book: the
// day, the slot as the import stores it, the event's identifier, and what was skipped or wrong.
// The readers of this folder (CSV, iCalendar, vCard and JSON) fill the caller's IncomingNotes;
// nothing here allocates, and every capacity is fixed.
#pragma once

#include <cstdint>

#include "store/day_record.h"

// The bytes of an identifier (an iCalendar UID) that a note keeps; a longer one is cut there and
// marked.
constexpr int kIncomingUidCapacity = 255;

struct IncomingNote {
  int16_t day_index;  // 0 to 365; February 29 is 59
  // Category, year and text as the import stores them: the text in CP932, at most 60 bytes, cut
  // at a character boundary (never a lone lead byte) unless the source named its bytes exactly.
  // The bytes after the text are zero.
  EntrySlot slot;
  bool cut;      // the text was longer than the slot holds
  bool uid_cut;  // the identifier was longer than kIncomingUidCapacity
  uint8_t uid_length;
  int64_t line;  // the line of the source where the note's component begins
  // As the source wrote it, unescaped; empty when it has none. Only its first uid_length bytes
  // are ever read.
  char uid[kIncomingUidCapacity];
};

// What a reader passed over; skipping is no fault.
enum SkipKind {
  kSkipOtherRepeat,     // an event that repeats other than once a year on its own day
  kSkipSeveralDays,     // an event over more than one day
  kSkipOccurrence,      // a changed occurrence of a repeating event (RECURRENCE-ID)
  kSkipTask,            // VTODO
  kSkipJournal,         // VJOURNAL
  kSkipNoDate,          // an event without a start date
  kSkipOtherComponent,  // VFREEBUSY and the like
  kSkipContactNoDate,   // a vCard with neither a birthday nor an anniversary
  kSkipCancelled,       // an event with STATUS:CANCELLED
  kSkipContactNoName,   // a vCard with dates but neither FN nor N
  kSkipKinds
};

// Why a text cannot come in; any of them refuses the import.
enum class IncomingFault {
  kNone,
  kNotUtf8,       // bytes that are no UTF-8
  kNoColon,       // a content line without a value
  kBadDate,       // a DTSTART, BDAY or the like that is no date
  kBadNumber,     // a year or a category of kalvet's own that is no number in range
  kUnmatchedEnd,  // END: of a component that is not the one open
  kUnclosed,      // the text ends inside a component
  kTooManyNotes,  // more notes than the caller's array holds
  kJsonSyntax,    // JSON that breaks its grammar
  kJsonField,     // a JSON note with a field missing, unknown or of the wrong kind
  kNoSuchDay,     // a month and day that are no day of the book
  kNotInCharset,  // bytes that are no character of the set a vCard's CHARSET names
};

// The field of a note that a kBadNumber or kJsonField problem is about.
enum NoteField : uint32_t {
  kFieldMonth = 1,
  kFieldDay,
  kFieldCategory,
  kFieldYear,
  kFieldText,
  kFieldBytes,
};

struct IncomingProblem {
  IncomingFault fault;
  int64_t line;
  uint32_t code;  // kBadNumber and kJsonField: which field (above)
};

// The problems kept with their place: the import reports 20, then how many more there were.
constexpr int kIncomingProblemCapacity = 21;

// What came in other than it was written, which refuses nothing.
enum class IncomingChange {
  kTransliterated,  // a character that CP932 lacks, stored as its closest CP932 form
  kQuestionMark,    // a character that CP932 lacks and that has no close form, stored as "?"
  kReplacement,     // U+FFFD, or a lone surrogate, which stand for no character, stored as "?"
};

struct IncomingNotice {
  IncomingChange change;
  int64_t line;
  uint32_t code;  // the character
};

// The caller's array and the counts. Set notes and capacity, zero the rest, then read any number
// of texts into it: each adds to count, skipped and the problems.
struct IncomingNotes {
  IncomingNote* notes;
  int capacity;
  int count;
  int skipped[kSkipKinds];
  IncomingProblem problems[kIncomingProblemCapacity];
  int problem_count;  // every problem, also those beyond the kept ones
  IncomingNotice notices[kIncomingProblemCapacity];
  int notice_count;               // every notice, also those beyond the kept ones
  SlotCategory default_category;  // for a note whose source names none of A, B or C; 0 means A
};

void AddIncomingProblem(IncomingNotes& notes, IncomingFault fault, int64_t line, uint32_t code = 0);
void AddIncomingNotice(IncomingNotes& notes, IncomingChange change, int64_t line, uint32_t code);

// The next note of the array, zeroed but for the bytes of its (empty) identifier, its line set;
// null, with a problem, when it is full.
IncomingNote* NewIncomingNote(IncomingNotes& notes, int64_t line);

// An identifier as a reader found it: at most kIncomingUidCapacity bytes, cut marking a longer
// one; none is empty.
struct IncomingUid {
  const char* bytes;
  int length;
  bool cut;
};

// A note of a calendar's or an address book's text into the next note of the array: its day, its
// slot (category, year and text), whether the text was cut, and its identifier. False, with a
// problem, when the array is full.
bool AddIncomingNote(IncomingNotes& notes, int64_t line, int day_index, const EntrySlot& slot,
                     bool cut, IncomingUid uid = {nullptr, 0, false});

// ---- Texts

// The length of a UTF-8 byte order mark at the start of the text: 3, or 0 where there is none.
int64_t ByteOrderMarkLength(const char* text, int64_t length);

// The length of the UTF-8 character that begins bytes, with its code point; 0 when the bytes are
// no UTF-8 character by the strict rules of a valid file (RFC 3629: no longer form than needed, no
// surrogate, nothing above 10FFFFh), which the platform's conversions, answering as the C
// library does, do not all keep.
int DecodeStrictUtf8(const unsigned char* bytes, int left, uint32_t* code);

// The longest start of a CP932 text of at most limit bytes that ends at a character boundary:
// a lead byte with its trail byte is never split.
int Cp932CutLength(const char* text, int length, int limit);

// A text in UTF-8 with the control pictures that the exports write (U+2400 to U+241F, U+2421)
// made control bytes again, and each U+FFFD, which stands for bytes that were no character, made
// "?"; true when there was a U+FFFD. out holds at least length bytes.
bool UndoPictures(const char* in, int length, char* out, int* out_length);

struct SlotTextResult {
  IncomingFault fault;  // kNone or kNotUtf8
  bool cut;
  bool replaced;  // a U+FFFD became "?"
  // The characters that CP932 lacks, each stored as its closest form or "?": how many, and the
  // first of them.
  int changed;
  uint32_t first_changed;
  bool first_has_form;  // the first was stored as a close form, not as "?"
};

// The UTF-8 text (any length) in CP932, as SlotTextFromUtf8 converts it, in out: at most
// kCp932TextEnough bytes, more than a slot keeps, so that a text cut to fit one is known as cut
// (result->cut tells that bytes were left out already). Returns the bytes written.
constexpr int kCp932TextEnough = SlotTextBytes + 16;
int Cp932TextFromUtf8(const char* utf8, int length, char* out, SlotTextResult* result);

// The UTF-8 text (any length) as the slot's text: pictures undone, converted to CP932 (a
// character that CP932 lacks as its closest CP932 form, or "?" where it has none) and cut at 60
// bytes at a character boundary. On a fault the slot's text is left empty.
SlotTextResult SlotTextFromUtf8(const char* utf8, int length, EntrySlot& slot);

// The notices of a text so converted, at the line of its note.
void NoteTextNotices(IncomingNotes& notes, int64_t line, const SlotTextResult& text);

// The bytes in the character set named by charset (as a vCard's CHARSET names it) converted to
// UTF-8 in out (capacity bytes); false when they are no characters of that set. A set that the
// system does not know is taken as UTF-8, and the bytes are copied.
bool ToUtf8(const char* charset, int charset_length, const char* in, int length, char* out,
            int capacity, int* written);
