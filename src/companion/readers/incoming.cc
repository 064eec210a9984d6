#include "companion/readers/incoming.h"

#include <cstddef>
#include <cstring>

#include "companion/readers/transliteration.h"
#include "platform/charset.h"
#include "platform/charset_names.h"
#include "platform/cp932.h"
#include "platform/cp932_utf8.h"

void AddIncomingProblem(IncomingNotes& notes, IncomingFault fault, int64_t line, uint32_t code) {
  if (notes.problem_count < kIncomingProblemCapacity) {
    notes.problems[notes.problem_count] = {fault, line, code};
  }
  ++notes.problem_count;
}

void AddIncomingNotice(IncomingNotes& notes, IncomingChange change, int64_t line, uint32_t code) {
  if (notes.notice_count < kIncomingProblemCapacity) {
    notes.notices[notes.notice_count] = {change, line, code};
  }
  ++notes.notice_count;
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

namespace {

// Speed: the decoding itself, inlined in the loops of this file, where a call a character cost
// as much as the decoding.
inline int DecodeStrict(const unsigned char* bytes, int left, uint32_t* code) {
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

}  // namespace

int DecodeStrictUtf8(const unsigned char* bytes, int left, uint32_t* code) {
  return DecodeStrict(bytes, left, code);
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

// The conversion of every note's text, opened once, where a text first needs it, and held for
// the run: a table built once, whoever reads (the import or the sync).
Converter utf8_to_cp932 = kNoConverter;
bool converter_opened = false;

}  // namespace

int Cp932TextFromUtf8(const char* utf8, int length, char* out, SlotTextResult* result) {
  *result = {IncomingFault::kNone, false, false, 0, 0, false};
  if (length < 0) length = 0;
  if (length > kConvertedCapacity) {
    // Back to the start of a UTF-8 character.
    length = kConvertedCapacity;
    while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) --length;
    result->cut = true;
  }
  // Speed: each control picture and U+FFFD begins with the byte E2h or EFh; a text with
  // neither (most of them) is read where it is, without a pass that copies it.
  char undone_bytes[kConvertedCapacity];
  const char* undone = utf8;
  int undone_length = length;
  if (length > 0 && (memchr(utf8, 0xE2, static_cast<size_t>(length)) != nullptr ||
                     memchr(utf8, 0xEF, static_cast<size_t>(length)) != nullptr)) {
    result->replaced = UndoPictures(utf8, length, undone_bytes, &undone_length);
    undone = undone_bytes;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(undone);
  bool ascii = true;
  for (int i = 0; ascii && i < undone_length; ++i) ascii = bytes[i] < 0x80;
  if (ascii) {
    // ASCII is the same in CP932.
    const int take = undone_length < kCp932TextEnough ? undone_length : kCp932TextEnough;
    memcpy(out, undone, static_cast<size_t>(take));
    result->cut = result->cut || take < undone_length;
    return take;
  }
  if (!converter_opened) {
    converter_opened = true;
    utf8_to_cp932 = OpenConverter("CP932", "UTF-8");
  }
  // Speed: the conversion first. It stops at a byte that is not UTF-8 as the check does (at a
  // longer form than needed, a surrogate or a code point beyond 10FFFFh too, none of which has
  // a form in CP932), so a text that it reads whole at once is UTF-8, and the check is made
  // only where it stopped or ran out of room.
  Conversion done = ConvertBytes(utf8_to_cp932, undone, static_cast<size_t>(undone_length), out,
                                 static_cast<size_t>(kCp932TextEnough));
  if (done.stop != ConvertStop::kDone || done.read != static_cast<size_t>(undone_length)) {
    for (int i = 0; i < undone_length;) {
      // Speed: ASCII, and a character of three bytes (every kana and kanji) told by one compare of
      // them and of its range, as the decoder would tell it; the decoder for the rest.
      if (bytes[i] < 0x80) {
        ++i;
        continue;
      }
      if (undone_length - i >= 3) {
        const uint32_t three =
            uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16;
        const uint32_t c =
            (three & 0x0Fu) << 12 | (three & 0x3F00u) >> 2 | (three & 0x3F0000u) >> 16;
        if ((three & 0xC0C0F0u) == 0x8080E0u && c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
          i += 3;
          continue;
        }
      }
      uint32_t code = 0;
      const int size = DecodeStrict(bytes + i, undone_length - i, &code);
      if (size == 0) {
        result->fault = IncomingFault::kNotUtf8;
        return 0;
      }
      i += size;
    }
  }
  int read = 0;
  int written = 0;
  for (;;) {
    read += static_cast<int>(done.read);
    written += static_cast<int>(done.written);
    if (done.stop == ConvertStop::kDone || done.stop == ConvertStop::kFull) break;
    // A character that CP932 lacks: its closest form, or "?".
    uint32_t code = 0xFFFD;
    const int size = DecodeStrictUtf8(bytes + read, undone_length - read, &code);
    const Transliteration* form = TransliterationOf(code);
    if (result->changed++ == 0) {
      result->first_changed = code;
      result->first_has_form = form != nullptr;
    }
    const int form_length = form != nullptr ? form->length : 1;
    if (written + form_length > kCp932TextEnough) break;
    memcpy(out + written, form != nullptr ? form->form : "?", static_cast<size_t>(form_length));
    written += form_length;
    read += size > 0 ? size : 1;
    if (read >= undone_length || written >= kCp932TextEnough) break;
    done = ConvertBytes(utf8_to_cp932, undone + read, static_cast<size_t>(undone_length - read),
                        out + written, static_cast<size_t>(kCp932TextEnough - written));
  }
  result->cut = result->cut || read < undone_length;
  return written;
}

SlotTextResult SlotTextFromUtf8(const char* utf8, int length, EntrySlot& slot) {
  SlotTextResult result;
  char converted[kCp932TextEnough];
  slot.text_length = 0;
  const int converted_length = Cp932TextFromUtf8(utf8, length, converted, &result);
  if (result.fault != IncomingFault::kNone) return result;
  const int kept = Cp932CutLength(converted, converted_length, SlotTextBytes);
  memset(slot.text, 0, sizeof slot.text);
  memcpy(slot.text, converted, static_cast<size_t>(kept));
  slot.text_length = static_cast<uint8_t>(kept);
  result.cut = result.cut || kept < converted_length;
  return result;
}

void NoteTextNotices(IncomingNotes& notes, int64_t line, const SlotTextResult& text) {
  if (text.changed > 0) {
    AddIncomingNotice(
        notes,
        text.first_has_form ? IncomingChange::kTransliterated : IncomingChange::kQuestionMark, line,
        text.first_changed);
  }
  if (text.replaced) AddIncomingNotice(notes, IncomingChange::kReplacement, line, 0xFFFD);
}

namespace {

// The sets that vCards name, each converter opened once and held for the run (the system's
// conversions are opened, never closed, as every converter of the companions is).
constexpr int kSetCapacity = 8;
struct OpenedSet {
  char name[40];
  Converter converter;
};
OpenedSet opened_sets[kSetCapacity];
int opened_set_count = 0;

Converter ConverterToUtf8(const char* charset, int charset_length) {
  if (charset_length <= 0 || charset_length >= 40) return kNoConverter;
  char name[40];
  memcpy(name, charset, static_cast<size_t>(charset_length));
  name[charset_length] = '\0';
  if (NamesUtf8(name)) return kNoConverter;
  for (int i = 0; i < opened_set_count; ++i) {
    if (strcmp(opened_sets[i].name, name) == 0) return opened_sets[i].converter;
  }
  // A phone's Shift_JIS is CP932, with its extensions.
  const Converter converter = OpenConverter("UTF-8", NamesCp932(name) ? "CP932" : name);
  if (opened_set_count < kSetCapacity) {
    OpenedSet& set = opened_sets[opened_set_count++];
    memcpy(set.name, name, sizeof name);
    set.converter = converter;
  }
  return converter;
}

// ISO-8859-1, which mail programs write and every byte of which is the code point of its value:
// converted here where the system has no conversion of it (the static build's).
bool NamesLatin1(const char* charset, int charset_length) {
  if (charset_length <= 0 || charset_length >= 40) return false;
  char name[40];
  memcpy(name, charset, static_cast<size_t>(charset_length));
  name[charset_length] = '\0';
  static constexpr const char* kNames[] = {"ISO-8859-1", "ISO_8859-1", "LATIN1", "L1", "CP819"};
  for (const char* alias : kNames) {
    if (SameCharsetName(name, alias)) return true;
  }
  return false;
}

}  // namespace

bool ToUtf8(const char* charset, int charset_length, const char* in, int length, char* out,
            int capacity, int* written) {
  const Converter converter = ConverterToUtf8(charset, charset_length);
  if (converter == kNoConverter && NamesLatin1(charset, charset_length)) {
    int at = 0;
    for (int i = 0; i < length && at + 2 <= capacity; ++i) {
      at += static_cast<int>(PutUtf8(static_cast<unsigned char>(in[i]), out + at));
    }
    *written = at;
    return true;
  }
  if (converter == kNoConverter) {
    const int take = length < capacity ? length : capacity;
    memcpy(out, in, static_cast<size_t>(take));
    *written = take;
    return true;
  }
  const Conversion done =
      ConvertBytes(converter, in, static_cast<size_t>(length), out, static_cast<size_t>(capacity));
  *written = static_cast<int>(done.written);
  return done.stop == ConvertStop::kDone || done.stop == ConvertStop::kFull;
}
