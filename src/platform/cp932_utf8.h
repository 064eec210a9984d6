// CP932 to and from UTF-8 through the built-in tables, answering as iconv(3) of the C library
// answers: the same bytes, the same stops at the same places. No converter is opened, loaded or
// allocated.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/charset.h"

// The CP932 form of a code point beyond ASCII (one byte below 100h, else lead byte times 100h plus
// trail byte), 0 for one that is converted to nothing, or -1 when CP932 has none.
int32_t UnicodeToCp932(uint32_t code_point);

// Writes the UTF-8 form of a code point (10FFFFh at most, no surrogate) into out (room for four
// bytes; three for one below 10000h); returns its length.
inline size_t PutUtf8(uint32_t code_point, char* out) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code_point >> 12));
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code_point >> 18));
  out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

// Each converts the bytes as ConvertBytes does: it stops at the end of the input, at a character
// that has no form in the target or bytes that are not valid (kInvalid), at a character of which
// only the first bytes are there (kIncomplete), or before a character that does not fit in the
// output (kFull).
Conversion Cp932ToUtf8(const char* in, size_t length, char* out, size_t capacity);
Conversion Utf8ToCp932(const char* in, size_t length, char* out, size_t capacity);

// Bytes start to end - 1 of the CP932 text as a UTF-8 terminal shows them, into out (room for
// 3 x (end - start) bytes): a byte that cannot be decoded and a control byte of the note (bytes
// note_start to note_end - 1) each as U+FFFD. The same bytes as the conversion by runs gives
// (the table is iconv's), without cutting the text into pieces first. Returns the bytes written.
size_t Cp932ToUtf8Terminal(const char* text, size_t start, size_t end, size_t note_start,
                           size_t note_end, char* out);
