#include "companion/readers/json_reader.h"

#include <cstring>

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

JsonReader json;

void Fail(IncomingNotes& notes) {
  if (!json.failed) AddIncomingProblem(notes, IncomingFault::kJsonSyntax, json.line);
  json.failed = true;
}

void SkipSpace() {
  while (json.at < json.length) {
    const char c = json.text[json.at];
    if (c == '\n') {
      ++json.line;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      return;
    }
    ++json.at;
  }
}

bool Take(char c) {
  SkipSpace();
  if (json.at < json.length && json.text[json.at] == c) {
    ++json.at;
    return true;
  }
  return false;
}

bool ReadHex4(uint32_t* value) {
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

// A string, its escapes undone, in UTF-8; at most capacity bytes are kept, *length tells how
// many, and *longer whether there were more. The opening quote is read already.
bool ReadString(char* out, int capacity, int* length, bool* longer) {
  int written = 0;
  *longer = false;
  while (json.at < json.length) {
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
          if (!ReadHex4(&code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF && json.length - json.at >= 6 &&
              json.text[json.at] == '\\' && json.text[json.at + 1] == 'u') {
            json.at += 2;
            uint32_t low = 0;
            if (!ReadHex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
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

// A number: an integer within -99999 to 99999 in *value, *whole false for anything else that JSON
// calls a number.
bool ReadNumber(int32_t* value, bool* whole) {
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
  while (json.at < json.length &&
         (strchr(".eE+-0123456789", json.text[json.at]) != nullptr && json.text[json.at] != '\0')) {
    ++json.at;
    *whole = false;
  }
  *value = static_cast<int32_t>(json.text[start] == '-' ? -n : n);
  return true;
}

// Passes over any value.
bool SkipValue(int depth) {
  SkipSpace();
  if (json.at >= json.length || depth > 64) return false;
  const char c = json.text[json.at];
  if (c == '"') {
    ++json.at;
    char ignored[1];
    int length = 0;
    bool longer = false;
    return ReadString(ignored, 0, &length, &longer);
  }
  if (c == '{' || c == '[') {
    ++json.at;
    const char close = c == '{' ? '}' : ']';
    if (Take(close)) return true;
    do {
      if (c == '{') {
        SkipSpace();
        if (!Take('"')) return false;
        char ignored[1];
        int length = 0;
        bool longer = false;
        if (!ReadString(ignored, 0, &length, &longer) || !Take(':')) return false;
      }
      if (!SkipValue(depth + 1)) return false;
    } while (Take(','));
    return Take(close);
  }
  static constexpr const char* kWords[] = {"true", "false", "null"};
  for (const char* word : kWords) {
    const int64_t n = static_cast<int64_t>(strlen(word));
    if (json.length - json.at >= n &&
        memcmp(json.text + json.at, word, static_cast<size_t>(n)) == 0) {
      json.at += n;
      return true;
    }
  }
  int32_t number = 0;
  bool whole = false;
  return ReadNumber(&number, &whole);
}

struct JsonNote {
  bool has[kFieldBytes + 1];
  int32_t month, day, year;
  int32_t category;
  char text[kStringCapacity];
  int text_length;
  bool text_longer;
};

// An integer member; false (with the fault noted) when it is not one within low and high.
void TakeInteger(JsonNote& note, NoteField field, int32_t low, int32_t high, int32_t* value,
                 bool* bad) {
  SkipSpace();
  int32_t number = 0;
  bool whole = false;
  const int64_t start = json.at;
  if (json.at < json.length &&
      (json.text[json.at] == '-' || (json.text[json.at] >= '0' && json.text[json.at] <= '9'))) {
    if (ReadNumber(&number, &whole) && whole && number >= low && number <= high) {
      *value = number;
      note.has[field] = true;
      return;
    }
  }
  json.at = start;
  *bad = true;
  SkipValue(0);
}

void ReadNote(IncomingNotes& notes) {
  static JsonNote note;
  memset(&note, 0, sizeof note);
  SkipSpace();
  const int64_t line = json.line;
  uint32_t bad_field = 0;
  if (!Take('{')) return Fail(notes);
  if (!Take('}')) {
    do {
      SkipSpace();
      if (!Take('"')) return Fail(notes);
      char key[16];
      int key_length = 0;
      bool longer = false;
      if (!ReadString(key, sizeof key, &key_length, &longer) || !Take(':')) return Fail(notes);
      auto is = [&](const char* name) {
        return !longer && static_cast<size_t>(key_length) == strlen(name) &&
               memcmp(key, name, strlen(name)) == 0;
      };
      bool bad = false;
      NoteField field = kFieldMonth;
      if (is("month")) {
        field = kFieldMonth;
        TakeInteger(note, field, 1, 12, &note.month, &bad);
      } else if (is("day")) {
        field = kFieldDay;
        TakeInteger(note, field, 1, 31, &note.day, &bad);
      } else if (is("year")) {
        field = kFieldYear;
        TakeInteger(note, field, -32768, 32767, &note.year, &bad);
      } else if (is("category")) {
        field = kFieldCategory;
        SkipSpace();
        if (json.at < json.length && json.text[json.at] == '"') {
          ++json.at;
          char letter[4];
          int length = 0;
          bool more = false;
          if (!ReadString(letter, sizeof letter, &length, &more)) return Fail(notes);
          const SlotCategory category = length == 1 && !more ? CategoryOfLetter(letter[0]) : 0;
          bad = category == kEmptySlot;
          note.category = category;
          note.has[field] = !bad;
        } else {
          TakeInteger(note, field, 1, 255, &note.category, &bad);
        }
      } else if (is("text")) {
        field = kFieldText;
        SkipSpace();
        if (json.at < json.length && json.text[json.at] == '"') {
          ++json.at;
          if (!ReadString(note.text, kStringCapacity, &note.text_length, &note.text_longer)) {
            return Fail(notes);
          }
          note.has[field] = true;
        } else {
          bad = true;
          if (!SkipValue(0)) return Fail(notes);
        }
      } else if (!SkipValue(0)) {
        return Fail(notes);
      }
      if (json.failed) return;
      if (bad && bad_field == 0) bad_field = field;
    } while (Take(','));
    if (!Take('}')) return Fail(notes);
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
  const SlotTextResult text = SlotTextFromUtf8(note.text, note.text_length, slot);
  if (text.fault != IncomingFault::kNone) {
    AddIncomingProblem(notes, text.fault, line, text.code);
    return;
  }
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
  return i < length && text[i] == '[';
}

void ReadJsonText(const char* text, int64_t length, IncomingNotes& notes) {
  const int64_t mark = ByteOrderMarkLength(text, length);
  text += mark;
  length -= mark;
  json = {text, length, 0, 1, false};
  if (!Take('[')) return Fail(notes);
  if (!Take(']')) {
    do {
      ReadNote(notes);
      if (json.failed) return;
    } while (Take(','));
    if (!Take(']')) return Fail(notes);
  }
  SkipSpace();
  if (json.at != json.length) Fail(notes);
}
