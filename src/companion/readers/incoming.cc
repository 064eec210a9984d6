#include "companion/readers/incoming.h"

#include <cstddef>
#include <cstring>

#include "platform/charset.h"
#include "platform/cp932.h"

void AddIncomingProblem(IncomingNotes& notes, IncomingFault fault, int64_t line, uint32_t code) {
  if (notes.problem_count < kIncomingProblemCapacity) {
    notes.problems[notes.problem_count] = {fault, line, code};
  }
  ++notes.problem_count;
}

IncomingNote* NewIncomingNote(IncomingNotes& notes, int64_t line) {
  if (notes.count == notes.capacity) {
    AddIncomingProblem(notes, IncomingFault::kTooManyNotes, line);
    return nullptr;
  }
  IncomingNote* note = &notes.notes[notes.count++];
  // Speed: not the identifier's 255 bytes, which nothing reads beyond uid_length (and a CSV or
  // JSON note has none).
  memset(note, 0, offsetof(IncomingNote, uid));
  note->line = line;
  return note;
}

bool AddIncomingNote(IncomingNotes& notes, int64_t line, int day_index, const EntrySlot& slot,
                     bool cut, IncomingUid uid) {
  IncomingNote* note = NewIncomingNote(notes, line);
  if (note == nullptr) return false;
  note->day_index = static_cast<int16_t>(day_index);
  note->slot = slot;
  note->cut = cut;
  note->uid_cut = uid.cut;
  note->uid_length = static_cast<uint8_t>(uid.length);
  if (uid.length > 0) memcpy(note->uid, uid.bytes, static_cast<size_t>(uid.length));
  return true;
}

int64_t ByteOrderMarkLength(const char* text, int64_t length) {
  return length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

int DecodeStrictUtf8(const unsigned char* bytes, int left, uint32_t* code) {
  const unsigned char b = bytes[0];
  const int length = b < 0x80                 ? 1
                     : b >= 0xC2 && b <= 0xDF ? 2
                     : b >= 0xE0 && b <= 0xEF ? 3
                     : b >= 0xF0 && b <= 0xF4 ? 4
                                              : 0;
  if (length == 0 || length > left) return 0;
  uint32_t value = length == 1 ? b : b & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return 0;
    value = value << 6 | (bytes[i] & 0x3Fu);
  }
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

int Cp932CutLength(const char* text, int length, int limit) {
  if (length <= limit) return length;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int i = 0;
  while (i < limit) {
    const int size = Cp932CharacterSize(bytes, i, length);
    if (i + size > limit) break;
    i += size;
  }
  return i;
}

bool UndoPictures(const char* in, int length, char* out, int* out_length) {
  bool replaced = false;
  int written = 0;
  for (int i = 0; i < length;) {
    const auto b1 = static_cast<unsigned char>(in[i]);
    if (i + 2 < length && b1 == 0xE2 && static_cast<unsigned char>(in[i + 1]) == 0x90) {
      const auto b3 = static_cast<unsigned char>(in[i + 2]);
      if (b3 >= 0x80 && b3 <= 0x9F) {
        out[written++] = static_cast<char>(b3 - 0x80);
        i += 3;
        continue;
      }
      if (b3 == 0xA1) {
        out[written++] = '\x7F';
        i += 3;
        continue;
      }
    }
    if (i + 2 < length && b1 == 0xEF && static_cast<unsigned char>(in[i + 1]) == 0xBF &&
        static_cast<unsigned char>(in[i + 2]) == 0xBD) {
      out[written++] = '?';
      replaced = true;
      i += 3;
      continue;
    }
    out[written++] = in[i++];
  }
  *out_length = written;
  return replaced;
}

namespace {

// A summary longer than this is cut before it is converted: its CP932 form is longer than a slot
// holds all the same.
constexpr int kConvertedCapacity = 1024;

Converter utf8_to_cp932 = kNoConverter;
bool converter_opened = false;

}  // namespace

SlotTextResult SlotTextFromUtf8(const char* utf8, int length, EntrySlot& slot) {
  SlotTextResult result = {IncomingFault::kNone, 0, false, false};
  slot.text_length = 0;
  bool longer = false;
  if (length < 0) length = 0;
  if (length > kConvertedCapacity) {
    // Back to the start of a UTF-8 character.
    length = kConvertedCapacity;
    while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) --length;
    longer = true;
  }
  char undone[kConvertedCapacity];
  int undone_length = 0;
  result.replaced = UndoPictures(utf8, length, undone, &undone_length);
  const auto* bytes = reinterpret_cast<const unsigned char*>(undone);
  bool ascii = true;
  for (int i = 0; i < undone_length; ++i) ascii = ascii && bytes[i] < 0x80;
  char converted_bytes[kConvertedCapacity];
  const char* converted = undone;  // ASCII is the same in CP932
  int converted_length = undone_length;
  if (!ascii) {
    for (int i = 0; i < undone_length;) {
      uint32_t code = 0;
      const int size = DecodeStrictUtf8(bytes + i, undone_length - i, &code);
      if (size == 0) return {IncomingFault::kNotUtf8, 0, false, result.replaced};
      i += size;
    }
    if (!converter_opened) {
      converter_opened = true;
      utf8_to_cp932 = OpenConverter("CP932", "UTF-8");
    }
    const Conversion done = ConvertBytes(utf8_to_cp932, undone, static_cast<size_t>(undone_length),
                                         converted_bytes, sizeof converted_bytes);
    if (done.stop != ConvertStop::kDone) {
      uint32_t code = 0xFFFD;
      if (done.read < static_cast<size_t>(undone_length)) {
        DecodeStrictUtf8(bytes + done.read, undone_length - static_cast<int>(done.read), &code);
      }
      return {IncomingFault::kNoCp932Form, code, false, result.replaced};
    }
    converted = converted_bytes;
    converted_length = static_cast<int>(done.written);
  }
  const int kept = Cp932CutLength(converted, converted_length, SlotTextBytes);
  memset(slot.text, 0, sizeof slot.text);
  memcpy(slot.text, converted, static_cast<size_t>(kept));
  slot.text_length = static_cast<uint8_t>(kept);
  result.cut = longer || kept < converted_length;
  return result;
}
