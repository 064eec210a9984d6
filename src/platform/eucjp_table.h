// CP932 and EUC-JP as the C library's iconv converts them, held as tables so that an EUC-JP
// terminal needs no converter loaded at run time. The tables are generated
// (tools/make-eucjp-table) and checked against iconv code by code.
#pragma once

#include <stddef.h>
#include <stdint.h>

// An EUC-JP character as one number: a byte below 80h as itself; a pair (8Eh and a half-width
// katakana, or a JIS X 0208 code) as lead byte times 100h plus trail byte; a JIS X 0212 code,
// 8Fh and two bytes, as its two bytes less 8000h (2121h to 7E7Eh).
constexpr uint16_t kNoEucJp = 0xFFFF;

extern const uint16_t kCp932SingleToEucJp[256];
extern const uint16_t kCp932PairToEucJp[60 * 188];

// The CP932 forms of the JIS X 0208 codes, one byte or lead byte times 100h plus trail byte, 0 for
// none: by row and cell, each A1h to FEh.
extern const uint16_t kEucJpPairToCp932[94 * 94];

// The JIS X 0212 codes that have a CP932 form, by their two bytes after 8Fh, ascending.
struct EucJpSupplement {
  uint16_t code;
  uint16_t cp932;
};
extern const EucJpSupplement kEucJpSupplementToCp932[];
extern const size_t kEucJpSupplementCount;
// The rows (A1h to FEh, bit 0 for A1h) of JIS X 0212 whose code waits for its third byte.
extern const uint64_t kEucJpSupplementRows[2];
// The half-width katakana after 8Eh.
extern const uint8_t kEucJpKanaFirst;
extern const uint8_t kEucJpKanaLast;

// The EUC-JP form of a lead byte and a trail byte, kNoEucJp for none.
inline uint16_t Cp932PairToEucJp(unsigned char lead, unsigned char trail) {
  const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  const int column = trail <= 0x7E ? trail - 0x40 : trail - 0x80 + 63;
  return kCp932PairToEucJp[row * 188 + column];
}
