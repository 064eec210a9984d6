// The content lines of iCalendar (RFC 5545) and vCard (RFC 6350, RFC 2426, and vCard 2.1) text
// as producers write them: ended by CR LF, LF, a lone CR or CR CR LF, folded (a line that begins
// with a space or a tab goes on the one before), "NAME;PARAM=VALUE:value", with an optional group
// before the name
// ("item1.BDAY"), backslash escapes in TEXT values, and dates with or without a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/ascii.h"
#include "platform/byte_scan.h"

// An unfolded line longer than this keeps only its first bytes: the properties that become notes
// are short, and the long ones (attachments, descriptions) are never read.
constexpr int kContentLineCapacity = 8192;

struct ContentLine {
  const char* group;  // before the name's ".", without it; empty when none
  int group_length;
  const char* name;  // without the group
  int name_length;
  const char* params;  // after the name's ";", up to the value's ":"; empty when none
  int params_length;
  const char* value;
  int value_length;
  int64_t line;  // the first line it was written on, from 1
  bool no_colon;
  // vCard 2.1's quoted-printable value, its soft line breaks joined (the value still encoded)
  bool quoted_printable;
  // Where the bytes that may be read end, past the line's own (the text's end where the line lies
  // in it, or the line's end where it was unfolded).
  const char* readable;
};

struct ContentLineReader {
  const char* text;
  int64_t length;
  int64_t at;
  int64_t line;  // of the next line
  char unfolded[kContentLineCapacity];
};

// Whether the text, after a byte-order mark and blank lines, begins with the line begin_line
// ("BEGIN:VCALENDAR", say), in any case: how an input tells its format by its content.
bool BeginsWithLine(const char* text, int64_t length, const char* begin_line);

// Begins the text, after any UTF-8 byte order mark.
void StartContentLines(ContentLineReader& reader, const char* text, int64_t length);
// The next line that holds anything; false at the end of the text.
bool NextContentLine(ContentLineReader& reader, ContentLine* line);

// The end of the physical line that starts at, before its line end; *next is where the next line
// starts. CR LF, LF, a lone CR and the CR CR LF that some phones write are each one line end.
// Speed: inlined in the reading of each line, where a call cost a fifth of the line's end.
[[gnu::always_inline]] inline int64_t LineEnd(const ContentLineReader& reader, int64_t at,
                                              int64_t* next) {
  const char* const text = reader.text;
  const int64_t length = reader.length;
  // Speed: the first CR or LF found in one pass, sixteen bytes at a time, where two memchr (the
  // LF, then a CR before it) each cost a call and a scan.
  const int64_t end = FirstOfTwoBytes(text + at, text + length, text + length, '\n', '\r') - text;
  int64_t after = end;
  // Speed: CR LF, the line end of most, told by the first two tests.
  if (after < length && text[after] == '\r') {
    ++after;
    if (after < length && text[after] == '\n') {
      ++after;
    } else if (after + 1 < length && text[after] == '\r' && text[after + 1] == '\n') {
      after += 2;
    }
  } else if (after < length && text[after] == '\n') {
    ++after;
  }
  *next = after;
  return end;
}

// Passes over the next line when it is written just as `start` (a name and its ":", "DTSTAMP:"
// say) begins it and the line after is not its continuation: a line that a reader would read
// and then leave. *line is the line it was written on. False, with nothing read, otherwise.
// Speed: a property that no note uses passed over by a comparison and the line end's scan, not
// split into name, parameters and value, nor its kind told.
bool SkipUnfoldedLine(ContentLineReader& reader, int64_t* line);
template <size_t N>
inline bool SkipLineBeginning(ContentLineReader& reader, const char (&start)[N], int64_t* line) {
  return reader.length - reader.at >= static_cast<int64_t>(N - 1) &&
         memcmp(reader.text + reader.at, start, N - 1) == 0 && SkipUnfoldedLine(reader, line);
}

// Reads the next line when it is written just as `start` begins it, a name of name_length bytes
// (no group), any parameters and the value's ":", and the line after is not its continuation:
// the line as NextContentLine reads it. False, with nothing read, otherwise.
// Speed: the lines that a reader's own writer writes (most) told by one comparison, their name's
// end and their kind known from it, not found byte by byte and then looked up.
// Speed: inlined where a reader tells its own lines: a call cost a tenth of the line.
[[gnu::always_inline]] inline bool TakeUnfoldedLine(ContentLineReader& reader, int name_length,
                                                    int colon, ContentLine* line) {
  int64_t next = 0;
  const int64_t end = LineEnd(reader, reader.at, &next);
  if (next < reader.length && (reader.text[next] == ' ' || reader.text[next] == '\t')) return false;
  const char* const bytes = reader.text + reader.at;
  const int length = static_cast<int>(
      end - reader.at < kContentLineCapacity ? end - reader.at : kContentLineCapacity);
  const bool has_params = colon > name_length;
  *line = {bytes,
           0,
           bytes,
           name_length,
           bytes + (has_params ? name_length + 1 : colon),
           has_params ? colon - name_length - 1 : 0,
           bytes + colon + 1,
           length - colon - 1,
           reader.line,
           false,
           false,
           reader.text + reader.length};
  reader.at = next;
  ++reader.line;
  return true;
}

template <size_t N>
inline bool TakeLineBeginning(ContentLineReader& reader, const char (&start)[N], int name_length,
                              ContentLine* line) {
  static_assert(N >= 2);
  return reader.length - reader.at >= static_cast<int64_t>(N - 1) &&
         memcmp(reader.text + reader.at, start, N - 1) == 0 &&
         TakeUnfoldedLine(reader, name_length, static_cast<int>(N - 2), line);
}

// True when the bytes are the name, in any case.
// Speed: the name's length is known where it is written: a name of another length is told by one
// comparison, and no name is measured with strlen at each line. A name written in the case looked
// for (most are) is told by a comparison of its bytes that the compiler makes a word or two.
template <size_t N>
inline bool IsName(const char* bytes, int length, const char (&name)[N]) {
  return length == static_cast<int>(N - 1) &&
         (memcmp(bytes, name, N - 1) == 0 ||
          SameIgnoringAsciiCase(bytes, length, name, static_cast<int>(N - 1)));
}
template <size_t N>
inline bool LineIs(const ContentLine& line, const char (&name)[N]) {
  return IsName(line.name, line.name_length, name);
}

// The first eight bytes of a name, in upper case, as one number (bytes past its end 0).
constexpr uint64_t NameKey(const char* name, int length) {
  uint64_t key = 0;
  for (int i = 0; i < 8 && i < length; ++i) {
    key |= uint64_t{static_cast<unsigned char>(AsciiUpper(name[i]))} << (8 * i);
  }
  return key;
}

// A name that a reader looks for, with its length and key.
struct LineName {
  const char* name;
  int length;
  uint64_t key;
};
template <size_t N>
constexpr LineName Named(const char (&name)[N]) {
  return {name, static_cast<int>(N - 1), NameKey(name, static_cast<int>(N - 1))};
}

// A reader's names of the kinds of line it tells apart, each kept in a slot of a table, found
// from its key and length; a name in a slot taken already goes in the next one free.
constexpr int kLineKindSlots = 64;
struct LineKinds {
  const LineName* names;
  int count;
  int8_t slots[kLineKindSlots];  // the index of a name, or -1
};
constexpr int LineKindSlot(uint64_t key, int length) {
  return static_cast<int>(((key + static_cast<uint64_t>(length)) * 0x9E3779B97F4A7C15u) >> 58);
}
template <size_t N>
constexpr LineKinds MakeLineKinds(const LineName (&names)[N]) {
  static_assert(N < kLineKindSlots / 2);
  LineKinds kinds{names, static_cast<int>(N), {}};
  for (int8_t& slot : kinds.slots) slot = -1;
  for (size_t k = 0; k < N; ++k) {
    int slot = LineKindSlot(names[k].key, names[k].length);
    while (kinds.slots[slot] >= 0) slot = (slot + 1) % kLineKindSlots;
    kinds.slots[slot] = static_cast<int8_t>(k);
  }
  return kinds;
}

// Which of the names the line's name is, in any case: its index, or the count of names when none.
// Speed: a reader tells a line's kind once, by this, and then goes by the kind, where a chain of
// comparisons compared the name with every name before its own; the name's key leads to its slot,
// and only a longer name's rest is compared byte by byte.
// Speed: inlined where each line is read: a call cost a fifth of telling the kind.
inline int LineKindOf(const ContentLine& line, const LineKinds& kinds) {
  // Speed: the key of the line's name made in one word: its first bytes copied in, and its lower
  // case letters made upper case all at once (each byte below 80h that lies from 'a' to 'z' loses
  // its 20h bit).
  constexpr uint64_t kOnes = 0x0101010101010101u;
  uint64_t key = 0;
  if (line.readable - line.name >= 8) {
    // Speed: eight bytes loaded at once where they may be read, those past the name masked off,
    // not copied by a call for the name's length.
    memcpy(&key, line.name, 8);
    if constexpr (std::endian::native == std::endian::big) key = __builtin_bswap64(key);
    if (line.name_length < 8) key &= (uint64_t{1} << (8 * line.name_length)) - 1;
  } else {
    memcpy(&key, line.name, static_cast<size_t>(line.name_length < 8 ? line.name_length : 8));
    if constexpr (std::endian::native == std::endian::big) key = __builtin_bswap64(key);
  }
  const uint64_t low_bits = key & (0x7F * kOnes);
  const uint64_t from_a = low_bits + (0x80 - 'a') * kOnes;
  const uint64_t past_z = low_bits + (0x80 - 'z' - 1) * kOnes;
  key ^= (from_a & ~past_z & ~key & (0x80 * kOnes)) >> 2;
  for (int slot = LineKindSlot(key, line.name_length); kinds.slots[slot] >= 0;
       slot = (slot + 1) % kLineKindSlots) {
    const LineName& name = kinds.names[kinds.slots[slot]];
    if (name.key == key && name.length == line.name_length &&
        (line.name_length <= 8 || SameIgnoringAsciiCase(line.name + 8, line.name_length - 8,
                                                        name.name + 8, name.length - 8))) {
      return kinds.slots[slot];
    }
  }
  return kinds.count;
}

// The value of the line's parameter of that name, its quotes taken off; false when it has none.
bool FindParamNamed(const ContentLine& line, const char* name, int name_length, const char** value,
                    int* length);
template <size_t N>
inline bool FindParam(const ContentLine& line, const char (&name)[N], const char** value,
                      int* length) {
  return FindParamNamed(line, name, static_cast<int>(N - 1), value, length);
}

// A TEXT value without its escapes: "\\" "\;" "\," and "\n" or "\N" (a line feed); a backslash
// before anything else is dropped. Stops at an unescaped separator when one is given (';' for
// the parts of a vCard's N, ',' for a list), and tells in *used how far it read. out holds at
// least length bytes; returns the bytes written.
int UnescapeText(const char* value, int length, char separator, char* out, int* used);
// The line's whole value so, of its first capacity bytes at most (out holds capacity bytes).
int UnescapeValue(const ContentLine& line, char* out, int capacity);

// A quoted-printable value decoded: each "=XX" the byte it names. out holds at least length
// bytes; returns the bytes written.
int DecodeQuotedPrintable(const char* value, int length, char* out);

// A text as a note shows it, in place: each line break a space, and no spaces or tabs at its
// ends. Returns its new length.
int AsOneLine(char* text, int length);

// A date, or a date and a time, of iCalendar (20240501, 20240501T190000, ...Z) or vCard
// (1968-05-01, --0501, --05-01, 19680501T120000Z, 1968-05-01T12:00:00+09:00).
struct CalendarDate {
  bool has_year;
  int year, month, day;
  bool has_time;
  int hour, minute, second;
  bool utc;  // the time ends in "Z"
};
// False when the value is no date of the calendar (the year is from 0 to 9999, and February 29
// only in a leap year, or in a date without a year).
bool ParseCalendarDate(const char* value, int length, CalendarDate* date);

// Days since 1970-01-01 of a date of the Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day);
