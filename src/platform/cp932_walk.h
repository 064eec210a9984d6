// The walks over CP932 text that the conversions through the built-in tables share, each for a
// target set (UTF-8, EUC-JP) that gives its forms as a Target:
//
//   struct Target {
//     using Form = ...;                                        // a character in the target set
//     static constexpr Form kNone = ...;                       // no form
//     static Form Single(unsigned char b);                     // kNone for every lead byte
//     static Form Pair(unsigned char lead, unsigned char trail);
//     static size_t Size(Form form);                           // bytes of Put, kNone aside
//     static size_t Put(Form form, char* out);                 // kNone as the replacement
//   };
//
// Inline templates, so that each conversion compiles to its own loop with the target's lookups
// in it, as the hot paths of the list and the export need.
#pragma once

#include <stddef.h>

#include "platform/charset.h"
#include "platform/cp932.h"

// Converts the CP932 bytes as ConvertBytes does: it stops at the end of the input, at a character
// that has no form in the target or bytes that are not valid (kInvalid), at a lead byte that ends
// the input (kIncomplete), or before a character that does not fit in the output (kFull).
template <typename Target>
Conversion ConvertCp932(const char* in, size_t length, char* out, size_t capacity) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  size_t read = 0;
  size_t written = 0;
  while (read < length) {
    const unsigned char b = bytes[read];
    // A lead byte has no form by itself: one lookup tells a character of one byte.
    typename Target::Form form = Target::Single(b);
    size_t size = 1;
    if (form == Target::kNone) {
      if (!IsCp932LeadByte(b)) return {ConvertStop::kInvalid, read, written};
      if (read + 1 == length) return {ConvertStop::kIncomplete, read, written};
      const unsigned char trail = bytes[read + 1];
      if (!IsCp932TrailByte(trail)) return {ConvertStop::kInvalid, read, written};
      form = Target::Pair(b, trail);
      if (form == Target::kNone) return {ConvertStop::kInvalid, read, written};
      size = 2;
    }
    if (Target::Size(form) > capacity - written) return {ConvertStop::kFull, read, written};
    written += Target::Put(form, out + written);
    read += size;
  }
  return {ConvertStop::kDone, read, written};
}

// Bytes start to end - 1 of the CP932 text as a terminal of the target set shows them, into out:
// printable ASCII as it is; a control byte as itself, but one of the note (bytes note_start to
// note_end - 1) as the replacement; a lead byte and its trail byte as their pair's form; any
// other byte (a half-width katakana, or a byte that is no character alone, as a lead byte without
// its trail byte) as its own form. A character without a form becomes the replacement. Returns
// the bytes written.
template <typename Target>
size_t Cp932ToTerminalOf(const char* text, size_t start, size_t end, size_t note_start,
                         size_t note_end, char* out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  char* at = out;
  for (size_t i = start; i < end;) {
    const unsigned char b = bytes[i];
    // Printable ASCII, the most of any text, as it is, with one test a byte.
    if (static_cast<unsigned char>(b - 0x20) < 0x5F) {
      *at++ = static_cast<char>(b);
      ++i;
      continue;
    }
    typename Target::Form form = Target::kNone;
    if (b < 0x80) {
      // A control byte: the program's own pass, the note's are replaced.
      form = i >= note_start && i < note_end ? Target::kNone : b;
      ++i;
    } else if (IsCp932LeadByte(b) && i + 1 < end && IsCp932TrailByte(bytes[i + 1])) {
      form = Target::Pair(b, bytes[i + 1]);
      i += 2;
    } else {
      form = Target::Single(b);
      ++i;
    }
    at += Target::Put(form, at);
  }
  return static_cast<size_t>(at - out);
}
