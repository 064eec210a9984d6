// CP932 and Unicode as the C library's iconv converts them, held as tables so that the common
// terminals (UTF-8 and Shift_JIS) need no converter loaded at run time. The tables are generated
// (tools/make-cp932-table) and checked against iconv code by code.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr uint16_t kNoUnicode = 0xFFFF;

extern const uint16_t kCp932SingleToUnicode[256];
extern const uint16_t kCp932PairToUnicode[60 * 188];

// The CP932 forms of the code points beyond ASCII, one byte below 100h, else the lead byte times
// 100h plus the trail byte, 0 for none: in pages of 256 code points, found by the code point's
// upper byte.
extern const uint8_t kUnicodePage[256];
extern const uint16_t kUnicodePageForms[];

// The code point of a single byte, kNoUnicode for none (a lead byte among them).
inline uint16_t Cp932ByteToUnicode(unsigned char b) {
  return kCp932SingleToUnicode[b];
}

// The code point of a lead byte and a trail byte, kNoUnicode for none.
inline uint16_t Cp932PairToUnicode(unsigned char lead, unsigned char trail) {
  const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  const int column = trail <= 0x7E ? trail - 0x40 : trail - 0x80 + 63;
  return kCp932PairToUnicode[row * 188 + column];
}

// The code points that are converted to nothing at all.
extern const uint32_t kCp932DroppedFirst;
extern const uint32_t kCp932DroppedLast;
