#include "companion/readers/content_line.h"

#include <cstring>

#include "companion/readers/incoming.h"
#include "platform/ascii.h"
#include "platform/byte_scan.h"
#include "services/numbers.h"
#include "store/calendar.h"

namespace {

// The value is quoted-printable (vCard 2.1's ENCODING=QUOTED-PRINTABLE, or the bare parameter).
bool IsQuotedPrintable(const char* params, int params_length) {
  // Speed: either form holds the 16 bytes of "QUOTED-PRINTABLE": shorter parameters (most
  // lines have none, a date "VALUE=DATE") are looked through for neither.
  if (params_length < 16) return false;
  ContentLine line{};
  line.params = params;
  line.params_length = params_length;
  const char* value = nullptr;
  int length = 0;
  if (FindParam(line, "ENCODING", &value, &length)) {
    return IsName(value, length, "QUOTED-PRINTABLE");
  }
  return FindParam(line, "QUOTED-PRINTABLE", &value, &length);
}

// The date's month and day are of the calendar: February 29 only in a leap year, or without one.
bool DayOfCalendar(const CalendarDate& date) {
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  if (date.month == 2 && date.day == 29) return !date.has_year || IsLeapYear(date.year);
  return date.day <= DaysInBookMonth(date.month) && !(date.month == 2 && date.day > 29);
}

bool IsDigits(const char* bytes, int length) {
  for (int i = 0; i < length; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return false;
  }
  return true;
}

int NumberOf(const char* bytes, int length) {
  int value = 0;
  for (int i = 0; i < length; ++i) value = value * 10 + (bytes[i] - '0');
  return value;
}

}  // namespace

void StartContentLines(ContentLineReader& reader, const char* text, int64_t length) {
  reader.text = text;
  reader.length = length;
  reader.at = ByteOrderMarkLength(text, length);
  reader.line = 1;
}

bool SkipUnfoldedLine(ContentLineReader& reader, int64_t* line) {
  int64_t next = 0;
  LineEnd(reader, reader.at, &next);
  if (next < reader.length && (reader.text[next] == ' ' || reader.text[next] == '\t')) return false;
  reader.at = next;
  *line = reader.line++;
  return true;
}

bool NextContentLine(ContentLineReader& reader, ContentLine* line) {
  for (;;) {
    if (reader.at >= reader.length) return false;
    int64_t next = 0;
    const int64_t end = LineEnd(reader, reader.at, &next);
    const int64_t first_line = reader.line;
    int length = 0;
    auto append = [&](int64_t from, int64_t to) {
      const int64_t room = kContentLineCapacity - length;
      const int64_t take = to - from < room ? to - from : room;
      memcpy(reader.unfolded + length, reader.text + from, static_cast<size_t>(take));
      length += static_cast<int>(take);
    };
    const int64_t start = reader.at;
    reader.at = next;
    ++reader.line;
    const char* bytes = reader.unfolded;
    if (reader.at < reader.length &&
        (reader.text[reader.at] == ' ' || reader.text[reader.at] == '\t')) {
      append(start, end);
      while (reader.at < reader.length &&
             (reader.text[reader.at] == ' ' || reader.text[reader.at] == '\t')) {
        const int64_t continued = LineEnd(reader, reader.at, &next);
        append(reader.at + 1, continued);
        reader.at = next;
        ++reader.line;
      }
    } else {
      // Speed: a line that is not folded (most of them) is read where it lies, not copied.
      bytes = reader.text + start;
      length =
          static_cast<int>(end - start < kContentLineCapacity ? end - start : kContentLineCapacity);
    }
    if (length == 0) continue;
    // The name ends at ";" or ":"; the parameters at the first ":" outside quotes.
    int i = 0;
    int name_start = 0;
    // Speed: the bytes that end the name or a group found sixteen bytes at a time where the text
    // goes on that far (a line read where it lies), else a byte at a time.
    const char* const readable =
        bytes == reader.unfolded ? bytes + length : reader.text + reader.length;
    for (;;) {
      i = static_cast<int>(FirstOfThreeBytes(bytes + i, bytes + length, readable, ';', ':', '.') -
                           bytes);
      if (i >= length || bytes[i] != '.') break;
      name_start = ++i;  // a group before the name
    }
    *line = {bytes,
             name_start > 0 ? name_start - 1 : 0,
             bytes + name_start,
             i - name_start,
             bytes + i,
             0,
             bytes + length,
             0,
             first_line,
             false,
             false,
             readable};
    if (i < length && bytes[i] == ';') {
      const int params_start = ++i;
      bool quoted = false;
      // Speed: parameters without quotes (most) end at the first ":" found sixteen bytes at a
      // time; a quote found first goes on a byte at a time.
      i = static_cast<int>(FirstOfTwoBytes(bytes + i, bytes + length, readable, ':', '"') - bytes);
      while (i < length && (quoted || bytes[i] != ':')) {
        if (bytes[i] == '"') quoted = !quoted;
        ++i;
      }
      line->params = bytes + params_start;
      line->params_length = i - params_start;
    }
    if (i >= length) {
      line->no_colon = true;
      return true;
    }
    line->quoted_printable = IsQuotedPrintable(line->params, line->params_length);
    if (line->quoted_printable && length > i + 1 && bytes[length - 1] == '=' &&
        reader.at < reader.length && bytes != reader.unfolded) {
      // A soft line break: the line joined with the next ones in the buffer after all.
      memcpy(reader.unfolded, bytes, static_cast<size_t>(length));
      line->group = reader.unfolded + (line->group - bytes);
      line->name = reader.unfolded + (line->name - bytes);
      line->params = reader.unfolded + (line->params - bytes);
      bytes = reader.unfolded;
      line->readable = line->name;
    }
    // A quoted-printable value goes on after a line that ends in "=", its soft line break.
    while (line->quoted_printable && length > i + 1 && bytes[length - 1] == '=' &&
           reader.at < reader.length) {
      --length;
      const int64_t continued = LineEnd(reader, reader.at, &next);
      append(reader.at, continued);
      reader.at = next;
      ++reader.line;
    }
    line->value = bytes + i + 1;
    line->value_length = length - i - 1;
    return true;
  }
}

bool BeginsWithLine(const char* text, int64_t length, const char* begin_line) {
  int64_t i = ByteOrderMarkLength(text, length);
  while (i < length && (text[i] == '\r' || text[i] == '\n' || text[i] == ' ')) ++i;
  const int64_t line_length = static_cast<int64_t>(strlen(begin_line));
  return length - i >= line_length &&
         SameIgnoringAsciiCase(text + i, static_cast<int>(line_length), begin_line,
                               static_cast<int>(line_length));
}

bool FindParamNamed(const ContentLine& line, const char* name, int name_length, const char** value,
                    int* length) {
  const char* p = line.params;
  const char* end = line.params + line.params_length;
  while (p < end) {
    const char* equals = p;
    while (equals < end && *equals != '=' && *equals != ';') ++equals;
    const char* v = equals < end && *equals == '=' ? equals + 1 : equals;
    const char* v_end = v;
    bool quoted = false;
    while (v_end < end && (quoted || *v_end != ';')) {
      if (*v_end == '"') quoted = !quoted;
      ++v_end;
    }
    if (SameIgnoringAsciiCase(p, static_cast<int>(equals - p), name, name_length)) {
      if (v_end - v >= 2 && *v == '"' && v_end[-1] == '"') {
        ++v;
        --v_end;
      }
      *value = v;
      *length = static_cast<int>(v_end - v);
      return true;
    }
    p = v_end < end ? v_end + 1 : end;
  }
  return false;
}

int UnescapeText(const char* value, int length, char separator, char* out, int* used) {
  // Speed: a whole value without a backslash is itself, copied in one piece.
  if (separator == '\0' && length > 0 &&
      memchr(value, '\\', static_cast<size_t>(length)) == nullptr) {
    memcpy(out, value, static_cast<size_t>(length));
    if (used != nullptr) *used = length;
    return length;
  }
  int written = 0;
  int i = 0;
  while (i < length) {
    const char c = value[i];
    if (separator != '\0' && c == separator) break;
    if (c == '\\' && i + 1 < length) {
      const char next = value[i + 1];
      out[written++] = next == 'n' || next == 'N' ? '\n' : next;
      i += 2;
      continue;
    }
    if (c != '\\') out[written++] = c;
    ++i;
  }
  if (used != nullptr) *used = i;
  return written;
}

int UnescapeValue(const ContentLine& line, char* out, int capacity) {
  const int length = line.value_length < capacity ? line.value_length : capacity;
  // Speed: a value without a backslash told so sixteen bytes at a time, where a memchr call cost
  // more than the few bytes of a name or an identifier.
  if (length > 0 && FirstOfTwoBytes(line.value, line.value + length, line.readable, '\\', '\\') ==
                        line.value + length) {
    memcpy(out, line.value, static_cast<size_t>(length));
    return length;
  }
  return UnescapeText(line.value, length, '\0', out, nullptr);
}

bool ParseCalendarDate(const char* value, int length, CalendarDate* date) {
  *date = {};
  // Speed: a date alone as most are written, YYYYMMDD (iCalendar) or YYYY-MM-DD (vCard), read
  // without the general parse's steps; its day checked as below.
  const bool dashes = length == 10 && value[4] == '-' && value[7] == '-';
  if ((length == 8 && IsDigits(value, 8)) ||
      (dashes && IsDigits(value, 4) && IsDigits(value + 5, 2) && IsDigits(value + 8, 2))) {
    const int gap = dashes ? 1 : 0;
    date->has_year = true;
    date->year = NumberOf(value, 4);
    date->month = NumberOf(value + 4 + gap, 2);
    date->day = NumberOf(value + 6 + 2 * gap, 2);
    return DayOfCalendar(*date);
  }
  int i = 0;
  auto digits = [&](int count, int* number) {
    if (i + count > length || !IsDigits(value + i, count)) return false;
    *number = NumberOf(value + i, count);
    i += count;
    return true;
  };
  auto dash = [&] {
    if (i < length && value[i] == '-') ++i;
  };
  if (length >= 2 && value[0] == '-' && value[1] == '-') {
    // A vCard's date without a year: --MMDD or --MM-DD.
    i = 2;
    if (!digits(2, &date->month)) return false;
    dash();
    if (!digits(2, &date->day)) return false;
  } else {
    date->has_year = true;
    if (!digits(4, &date->year)) return false;
    dash();
    if (!digits(2, &date->month)) return false;
    dash();
    if (!digits(2, &date->day)) return false;
  }
  if (i < length && (value[i] == 'T' || value[i] == 't')) {
    ++i;
    date->has_time = true;
    if (!digits(2, &date->hour)) return false;
    if (i < length && value[i] == ':') ++i;
    if (i < length && value[i] >= '0' && value[i] <= '9' && !digits(2, &date->minute)) return false;
    if (i < length && value[i] == ':') ++i;
    if (i < length && value[i] >= '0' && value[i] <= '9' && !digits(2, &date->second)) return false;
    // "Z" is UTC; fractions and an offset from UTC (vCard's) are passed over, the date and time
    // taken as written.
    date->utc = i + 1 == length && (value[i] == 'Z' || value[i] == 'z');
    while (i < length && value[i] != ' ') ++i;
    if (date->hour > 24 || date->minute > 59 || date->second > 60) return false;
  }
  while (i < length && value[i] == ' ') ++i;
  if (i != length) return false;
  return DayOfCalendar(*date);
}

int64_t DaysFromCivil(int year, int month, int day) {
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return int64_t{era} * 146097 + day_of_era - 719468;
}

int DecodeQuotedPrintable(const char* value, int length, char* out) {
  int written = 0;
  for (int i = 0; i < length; ++i) {
    if (value[i] == '=' && i + 2 < length && HexDigitValue(value[i + 1]) >= 0 &&
        HexDigitValue(value[i + 2]) >= 0) {
      out[written++] =
          static_cast<char>(HexDigitValue(value[i + 1]) << 4 | HexDigitValue(value[i + 2]));
      i += 2;
    } else {
      out[written++] = value[i];
    }
  }
  return written;
}

int AsOneLine(char* text, int length) {
  // Speed: a text without a line break (most of them) is told so by memchr, not a byte at a time.
  const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
  if (size > 0 && (memchr(text, '\n', size) != nullptr || memchr(text, '\r', size) != nullptr)) {
    for (int i = 0; i < length; ++i) {
      if (text[i] == '\n' || text[i] == '\r') text[i] = ' ';
    }
  }
  int start = 0;
  while (start < length && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (length > start && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
  if (start > 0) memmove(text, text + start, static_cast<size_t>(length - start));
  return length - start;
}
