#include "companion/readers/json_reader.h"

#include <cstring>

#include "companion/readers/import_format.h"
#include "platform/cp932_utf8.h"
#include "services/numbers.h"
#include "store/calendar.h"

namespace {

// A text member longer than this is longer than a slot holds, whatever its characters.
constexpr int kStringCapacity = 1100;

struct JsonReader {
  const char* text;
  int64_t length;
  int64_t at;
  int64_t line;
  bool failed;
};

void Fail(JsonReader& json, IncomingNotes& notes) {
  if (!json.failed) AddIncomingProblem(notes, IncomingFault::kJsonSyntax, json.line);
  json.failed = true;
}

// The CR at the reader's place is followed by the rest of its line end: an LF, or CR LF.
bool LineEndGoesOn(const JsonReader& json) {
  const int64_t next = json.at + 1;
  if (next < json.length && json.text[next] == '\n') return true;
  return next + 1 < json.length && json.text[next] == '\r' && json.text[next + 1] == '\n';
}

void SkipSomeSpace(JsonReader& json) {
  while (json.at < json.length) {
    const char c = json.text[json.at];
    if (c == '\n' || (c == '\r' && !LineEndGoesOn(json))) {
      ++json.line;  // CR LF, LF, a lone CR and CR CR LF are each one line end
    } else if (c != ' ' && c != '\t' && c != '\r') {
      return;
    }
    ++json.at;
  }
}

// Speed: most calls find no space at all, told by one comparison where they are made.
inline void SkipSpace(JsonReader& json) {
  if (json.length > json.at && static_cast<unsigned char>(json.text[json.at]) > 0x20) return;
  SkipSomeSpace(json);
}

inline bool Take(JsonReader& json, char c) {
  SkipSpace(json);
  if (json.at < json.length && json.text[json.at] == c) {
    ++json.at;
    return true;
  }
  return false;
}

bool ReadHex4(JsonReader& json, uint32_t* value) {
  if (json.length - json.at < 4) return false;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = HexDigitValue(json.text[json.at + i]);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  json.at += 4;
  *value = v;
  return true;
}

// The bytes that stand for themselves in a string: all but the quote, the backslash and the
// control bytes.
struct PlainBytes {
  bool plain[256];
};
constexpr PlainBytes MakePlainBytes() {
  PlainBytes table{};
  for (int b = 0x20; b < 256; ++b) table.plain[b] = b != '"' && b != '\\';
  return table;
}
constexpr PlainBytes kPlainBytes = MakePlainBytes();
constexpr const bool* kPlainByte = kPlainBytes.plain;

// The end of the run of plain bytes from the reader's place.
inline int64_t PlainRunEnd(const JsonReader& json) {
  const auto* const text = reinterpret_cast<const unsigned char*>(json.text);
  int64_t run = json.at;
  while (run < json.length && kPlainByte[text[run]]) ++run;
  return run;
}

// A string, its escapes undone, in UTF-8; at most capacity bytes are kept, *length tells how
// many, and *longer whether there were more. The opening quote is read already.
bool ReadString(JsonReader& json, char* out, int capacity, int* length, bool* longer) {
  int written = 0;
  *longer = false;
  while (json.at < json.length) {
    // Speed: a run of bytes that stand for themselves (no quote, backslash or control byte)
    // copied in one piece, as far as there is room; a byte at a time only for the rest.
    const int64_t run = PlainRunEnd(json);
    if (run > json.at) {
      const int64_t room = capacity - written;
      const int64_t take = run - json.at < room ? run - json.at : room;
      memcpy(out + written, json.text + json.at, static_cast<size_t>(take));
      written += static_cast<int>(take);
      if (take < run - json.at) *longer = true;
      json.at = run;
      continue;
    }
    const char c = json.text[json.at++];
    if (c == '"') {
      *length = written;
      return true;
    }
    if (static_cast<unsigned char>(c) < 0x20) return false;
    char piece[8];
    int size = 1;
    piece[0] = c;
    if (c == '\\') {
      if (json.at >= json.length) return false;
      const char e = json.text[json.at++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          piece[0] = e;
          break;
        case 'b':
          piece[0] = '\b';
          break;
        case 'f':
          piece[0] = '\f';
          break;
        case 'n':
          piece[0] = '\n';
          break;
        case 'r':
          piece[0] = '\r';
          break;
        case 't':
          piece[0] = '\t';
          break;
        case 'u': {
          uint32_t code = 0;
          if (!ReadHex4(json, &code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF && json.length - json.at >= 6 &&
              json.text[json.at] == '\\' && json.text[json.at + 1] == 'u') {
            json.at += 2;
            uint32_t low = 0;
            if (!ReadHex4(json, &low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;  // half of a pair: no character
          }
          size = static_cast<int>(PutUtf8(code, piece));
          break;
        }
        default:
          return false;
      }
    }
    if (written + size <= capacity) {
      memcpy(out + written, piece, static_cast<size_t>(size));
      written += size;
    } else {
      *longer = true;
    }
  }
  return false;
}

// A byte that goes on a number: a digit, a point, an exponent or its sign.
bool IsNumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// A number: an integer within -99999 to 99999 in *value, *whole false for anything else that JSON
// calls a number.
bool ReadNumber(JsonReader& json, int32_t* value, bool* whole) {
  const int64_t start = json.at;
  if (json.at < json.length && json.text[json.at] == '-') ++json.at;
  int64_t n = 0;
  int digits = 0;
  while (json.at < json.length && json.text[json.at] >= '0' && json.text[json.at] <= '9') {
    if (n < 1000000) n = n * 10 + (json.text[json.at] - '0');
    ++json.at;
    ++digits;
  }
  if (digits == 0) return false;
  *whole = n <= 99999;
  while (json.at < json.length && IsNumberByte(json.text[json.at])) {
    ++json.at;
    *whole = false;
  }
  *value = static_cast<int32_t>(json.text[start] == '-' ? -n : n);
  return true;
}

// Passes over any value.
bool SkipValue(JsonReader& json, int depth) {
  SkipSpace(json);
  if (json.at >= json.length || depth > 64) return false;
  const char c = json.text[json.at];
  if (c == '"') {
    ++json.at;
    char ignored[1];
    int length = 0;
    bool longer = false;
    return ReadString(json, ignored, 0, &length, &longer);
  }
  if (c == '{' || c == '[') {
    ++json.at;
    const char close = c == '{' ? '}' : ']';
    if (Take(json, close)) return true;
    do {
      if (c == '{') {
        SkipSpace(json);
        if (!Take(json, '"')) return false;
        char ignored[1];
        int length = 0;
        bool longer = false;
        if (!ReadString(json, ignored, 0, &length, &longer) || !Take(json, ':')) return false;
      }
      if (!SkipValue(json, depth + 1)) return false;
    } while (Take(json, ','));
    return Take(json, close);
  }
  // Speed: a number, the most of the values passed over, read as one at once: no word begins
  // as a number does.
  if (c == '-' || (c >= '0' && c <= '9')) {
    int32_t number = 0;
    bool whole = false;
    return ReadNumber(json, &number, &whole);
  }
  struct Word {
    const char* word;
    int64_t length;
  };
  // Speed: each word's length written beside it, not measured at each value.
  static constexpr Word kWords[] = {{"true", 4}, {"false", 5}, {"null", 4}};
  for (const auto& [word, n] : kWords) {
    if (json.length - json.at >= n &&
        memcmp(json.text + json.at, word, static_cast<size_t>(n)) == 0) {
      json.at += n;
      return true;
    }
  }
  int32_t number = 0;
  bool whole = false;
  return ReadNumber(json, &number, &whole);
}

struct JsonNote {
  bool has[kFieldBytes + 1];
  int32_t month, day, year;
  int32_t category;
  char text[kStringCapacity];
  const char* text_in_place;  // the text where it lies in the input, or nullptr: in text
  int text_length;
  bool text_longer;
};

// An integer member; false (with the fault noted) when it is not one within low and high.
void TakeInteger(JsonReader& json, JsonNote& note, NoteField field, int32_t low, int32_t high,
                 int32_t* value, bool* bad) {
  SkipSpace(json);
  int32_t number = 0;
  bool whole = false;
  const int64_t start = json.at;
  if (json.at < json.length &&
      (json.text[json.at] == '-' || (json.text[json.at] >= '0' && json.text[json.at] <= '9'))) {
    if (ReadNumber(json, &number, &whole) && whole && number >= low && number <= high) {
      *value = number;
      note.has[field] = true;
      return;
    }
  }
  json.at = start;
  *bad = true;
  SkipValue(json, 0);
}

void ReadNote(JsonReader& json, IncomingNotes& notes) {
  // Speed: every member but the text set; the text is read only as far as it was written.
  JsonNote note;
  memset(note.has, 0, sizeof note.has);
  note.month = note.day = note.year = note.category = 0;
  note.text_in_place = nullptr;
  note.text_length = 0;
  note.text_longer = false;
  SkipSpace(json);
  const int64_t line = json.line;
  uint32_t bad_field = 0;
  if (!Take(json, '{')) return Fail(json, notes);
  if (!Take(json, '}')) {
    do {
      SkipSpace(json);
      if (!Take(json, '"')) return Fail(json, notes);
      char key_bytes[16];
      const char* key = key_bytes;
      int key_length = 0;
      bool longer = false;
      // Speed: a name without an escape (every name kalvet-export writes) compared where it
      // lies, not copied.
      const int64_t plain_end = PlainRunEnd(json);
      if (plain_end < json.length && json.text[plain_end] == '"') {
        key = json.text + json.at;
        key_length = plain_end - json.at < 16 ? static_cast<int>(plain_end - json.at) : 16;
        longer = plain_end - json.at > 16;
        json.at = plain_end + 1;
      } else if (!ReadString(json, key_bytes, sizeof key_bytes, &key_length, &longer)) {
        return Fail(json, notes);
      }
      if (!Take(json, ':')) return Fail(json, notes);
      // Speed: each name's length known where it is written, not measured with strlen.
      auto is = [&]<size_t N>(const char(&name)[N]) {
        return !longer && static_cast<size_t>(key_length) == N - 1 && memcmp(key, name, N - 1) == 0;
      };
      bool bad = false;
      NoteField field = kFieldMonth;
      if (is("month")) {
        field = kFieldMonth;
        TakeInteger(json, note, field, 1, 12, &note.month, &bad);
      } else if (is("day")) {
        field = kFieldDay;
        TakeInteger(json, note, field, 1, 31, &note.day, &bad);
      } else if (is("year")) {
        field = kFieldYear;
        TakeInteger(json, note, field, -32768, 32767, &note.year, &bad);
      } else if (is("category")) {
        field = kFieldCategory;
        SkipSpace(json);
        if (json.at < json.length && json.text[json.at] == '"') {
          ++json.at;
          char letter[4];
          int length = 0;
          bool more = false;
          if (!ReadString(json, letter, sizeof letter, &length, &more)) return Fail(json, notes);
          const SlotCategory category = length == 1 && !more ? CategoryOfLetter(letter[0]) : 0;
          bad = category == kEmptySlot;
          note.category = category;
          note.has[field] = !bad;
        } else {
          TakeInteger(json, note, field, 1, 255, &note.category, &bad);
        }
      } else if (is("text")) {
        field = kFieldText;
        SkipSpace(json);
        if (json.at < json.length && json.text[json.at] == '"') {
          ++json.at;
          // Speed: a text without an escape (most) read where it lies, not copied.
          const int64_t text_end = PlainRunEnd(json);
          if (text_end < json.length && json.text[text_end] == '"') {
            const int64_t n = text_end - json.at;
            note.text_in_place = json.text + json.at;
            note.text_length = n < kStringCapacity ? static_cast<int>(n) : kStringCapacity;
            note.text_longer = n > kStringCapacity;
            json.at = text_end + 1;
          } else {
            note.text_in_place = nullptr;
            if (!ReadString(json, note.text, kStringCapacity, &note.text_length,
                            &note.text_longer)) {
              return Fail(json, notes);
            }
          }
          note.has[field] = true;
        } else {
          bad = true;
          if (!SkipValue(json, 0)) return Fail(json, notes);
        }
      } else if (!SkipValue(json, 0)) {
        return Fail(json, notes);
      }
      if (json.failed) return;
      if (bad && bad_field == 0) bad_field = field;
    } while (Take(json, ','));
    if (!Take(json, '}')) return Fail(json, notes);
  }
  if (bad_field != 0) {
    AddIncomingProblem(notes, IncomingFault::kBadNumber, line, bad_field);
    return;
  }
  static constexpr NoteField kRequired[] = {kFieldMonth, kFieldDay, kFieldCategory, kFieldYear,
                                            kFieldText};
  for (const NoteField field : kRequired) {
    if (!note.has[field]) {
      AddIncomingProblem(notes, IncomingFault::kJsonField, line, field);
      return;
    }
  }
  if (!IsBookDay(note.month, note.day)) {
    AddIncomingProblem(notes, IncomingFault::kNoSuchDay, line);
    return;
  }
  EntrySlot slot{};
  // A text longer than was kept is longer than a slot: its kept part is cut all the same.
  const SlotTextResult text = SlotTextFromUtf8(
      note.text_in_place != nullptr ? note.text_in_place : note.text, note.text_length, slot);
  if (text.fault != IncomingFault::kNone) {
    AddIncomingProblem(notes, text.fault, line);
    return;
  }
  NoteTextNotices(notes, line, text);
  slot.category = static_cast<SlotCategory>(note.category);
  SetSlotYear(slot, static_cast<int16_t>(note.year));
  AddIncomingNote(notes, line, BookDayIndex(note.month, note.day), slot,
                  text.cut || note.text_longer);
}

}  // namespace

bool LooksLikeJson(const char* text, int64_t length) {
  int64_t i = ByteOrderMarkLength(text, length);
  while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
    ++i;
  }
  // An object is JSON too, if not as kalvet-export writes it: said so, not read as CSV.
  return i < length && (text[i] == '[' || text[i] == '{');
}

void ReadJsonText(const char* text, int64_t length, IncomingNotes& notes) {
  const int64_t mark = ByteOrderMarkLength(text, length);
  text += mark;
  length -= mark;
  JsonReader json = {text, length, 0, 1, false};
  if (!Take(json, '[')) return Fail(json, notes);
  if (!Take(json, ']')) {
    do {
      ReadNote(json, notes);
      if (json.failed) return;
    } while (Take(json, ','));
    if (!Take(json, ']')) return Fail(json, notes);
  }
  SkipSpace(json);
  if (json.at != json.length) Fail(json, notes);
}

namespace {

ReadEnd ReadJsonInput(const ImportInput& input, IncomingNotes& notes, ImportReport&) {
  ReadJsonText(input.text, input.length, notes);
  return {true, CharsetProblem::kNone, nullptr};
}

}  // namespace

const ImportFormat kJsonImport = {"JSON", LooksLikeJson, ReadJsonInput};
