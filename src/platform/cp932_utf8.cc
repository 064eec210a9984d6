#include "platform/cp932_utf8.h"

#include "platform/cp932.h"
#include "platform/cp932_table.h"
#include "platform/cp932_walk.h"

namespace {

// UTF-8 as the target of the walks over CP932 text, U+FFFD its replacement. Every code point of
// CP932 lies in the basic plane: three bytes at most.
struct Utf8Target {
  using Form = uint32_t;
  static constexpr Form kNone = kNoUnicode;
  static Form Single(unsigned char b) { return Cp932ByteToUnicode(b); }
  static Form Pair(unsigned char lead, unsigned char trail) {
    return Cp932PairToUnicode(lead, trail);
  }
  static size_t Size(Form form) { return form < 0x80 ? 1 : form < 0x800 ? 2 : 3; }
  static size_t Put(Form form, char* out) { return PutUtf8(form == kNone ? 0xFFFD : form, out); }
};

// The next character of UTF-8 text, decoded by the C library's rules: a lead byte C2h to F7h
// followed by its continuation bytes, no longer form than needed, no surrogate. A sequence cut by
// the end of the text whose bytes so far are continuation bytes is incomplete; so is one of the
// old five- and six-byte forms (lead bytes F8h to FDh), which is invalid once it is all there.
enum class Decoded { kCharacter, kInvalid, kIncomplete };
Decoded DecodeUtf8AsTheCLibrary(const unsigned char* in, size_t left, uint32_t* code_point,
                                size_t* size) {
  uint32_t c = in[0];
  size_t count;
  if (c < 0x80) {
    count = 1;
  } else if (c >= 0xC2 && c < 0xE0) {
    count = 2;
    c &= 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    count = 3;
    c &= 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    count = 4;
    c &= 0x07;
  } else if ((c & 0xFC) == 0xF8) {
    count = 5;
  } else if ((c & 0xFE) == 0xFC) {
    count = 6;
  } else {
    return Decoded::kInvalid;
  }
  if (count > left) {
    size_t i = 1;
    while (i < left && (in[i] & 0xC0) == 0x80) ++i;
    return i == left ? Decoded::kIncomplete : Decoded::kInvalid;
  }
  if (count > 4) return Decoded::kInvalid;
  for (size_t i = 1; i < count; ++i) {
    if ((in[i] & 0xC0) != 0x80) return Decoded::kInvalid;
    c = (c << 6) | (in[i] & 0x3Fu);
  }
  if ((count > 2 && (c >> (5 * count - 4)) == 0) || (c >= 0xD800 && c <= 0xDFFF)) {
    return Decoded::kInvalid;
  }
  *code_point = c;
  *size = count;
  return Decoded::kCharacter;
}

}  // namespace

int32_t UnicodeToCp932(uint32_t code_point) {
  if (code_point >= kCp932DroppedFirst && code_point <= kCp932DroppedLast) return 0;
  if (code_point > 0xFFFF) return -1;
  const uint16_t form =
      kUnicodePageForms[kUnicodePage[code_point >> 8] * 256u + (code_point & 0xFF)];
  return form == 0 ? -1 : form;
}

Conversion Cp932ToUtf8(const char* in, size_t length, char* out, size_t capacity) {
  return ConvertCp932<Utf8Target>(in, length, out, capacity);
}

size_t Cp932ToUtf8Terminal(const char* text, size_t start, size_t end, size_t note_start,
                           size_t note_end, char* out) {
  return Cp932ToTerminalOf<Utf8Target>(text, start, end, note_start, note_end, out);
}

Conversion Utf8ToCp932(const char* in, size_t length, char* out, size_t capacity) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  size_t read = 0;
  size_t written = 0;
  while (read < length) {
    // ASCII and the three-byte characters of the basic plane (every kanji and kana), the most of
    // any text, without the general decoder.
    const unsigned char b = bytes[read];
    if (b < 0x80) {
      if (written == capacity) return {ConvertStop::kFull, read, written};
      out[written++] = static_cast<char>(b);
      ++read;
      continue;
    }
    // Speed: a run of them in a loop of its own, as many turns as the input and the room for two
    // bytes out each allow, each character tested in one compare of its three bytes: 15% of an
    // import of Japanese notes, 0.3% of an add of one.
    size_t run = read;
    const size_t characters = (length - read) / 3;
    const size_t room = (capacity - written) / 2;
    for (size_t left = characters < room ? characters : room; left > 0; --left) {
      const uint32_t three = static_cast<uint32_t>(bytes[run]) |
                             static_cast<uint32_t>(bytes[run + 1]) << 8 |
                             static_cast<uint32_t>(bytes[run + 2]) << 16;
      if ((three & 0xC0C0F0u) != 0x8080E0u) break;
      const uint32_t c = (three & 0x0Fu) << 12 | (three & 0x3F00u) >> 2 | (three & 0x3F0000u) >> 16;
      if (c < 0x800) break;  // a longer form than needed: the decoder tells it
      // A surrogate, which is no character, has no form either: it stops the conversion where
      // the decoder would.
      const uint16_t form = kUnicodePageForms[kUnicodePage[c >> 8] * 256u + (c & 0xFF)];
      if (form == 0) return {ConvertStop::kInvalid, run, written};
      if (form >= 0x100) out[written++] = static_cast<char>(form >> 8);
      out[written++] = static_cast<char>(form & 0xFF);
      run += 3;
    }
    if (run != read) {
      read = run;
      continue;
    }
    uint32_t code_point = 0;
    size_t size = 0;
    const Decoded decoded =
        DecodeUtf8AsTheCLibrary(bytes + read, length - read, &code_point, &size);
    if (decoded == Decoded::kInvalid) return {ConvertStop::kInvalid, read, written};
    if (decoded == Decoded::kIncomplete) return {ConvertStop::kIncomplete, read, written};
    int32_t form = static_cast<int32_t>(code_point);
    size_t form_size = 1;
    if (code_point >= 0x80) {
      form = UnicodeToCp932(code_point);
      if (form < 0) return {ConvertStop::kInvalid, read, written};
      form_size = form == 0 ? 0 : form < 0x100 ? 1 : 2;
    }
    if (form_size > capacity - written) return {ConvertStop::kFull, read, written};
    if (form_size == 2) out[written++] = static_cast<char>(form >> 8);
    if (form_size >= 1) out[written++] = static_cast<char>(form & 0xFF);
    read += size;
  }
  return {ConvertStop::kDone, read, written};
}
