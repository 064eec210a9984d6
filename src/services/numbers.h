// Number conversion of command fields, and runs of blanks.
#pragma once

#include <cstdint>
#include <cstring>

#include "services/text.h"

// The whole text must be one number: optional leading spaces, an optional sign, then decimal
// digits (at most 2^31 - 1) or "$" and hexadecimal digits (any 32-bit pattern). Anything else,
// trailing bytes included, gives 0.
int32_t ToNumberOrZero(const char* bytes, int length);

// A text of n spaces, n capped at 255; empty for n below 1.
Text BlankText(int16_t n);

// The hexadecimal digits 0 to F, in the two cases, for the texts that show bytes and numbers so.
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
constexpr char kLowerHexDigits[] = "0123456789abcdef";

// The value of a hexadecimal digit of either case, or -1 for any other byte.
constexpr int HexDigitValue(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                : -1;
}

// The decimal form of a number: a "-" before a negative one, no plus sign, no leading zeros, a
// single 0 for zero. text ends with a 0 byte after its length bytes.
struct Decimal {
  char text[24];
  int length;
};
Decimal DecimalOf(int64_t value);

// Numbers written into a buffer, each returning the end of what it wrote.

// "00" to "99", for numbers written two digits at a time. Speed: a look-up rather than a division
// and a remainder, 6% to 9% of an export.
struct DigitPairs {
  char pair[100][2];
};
constexpr DigitPairs MakeDigitPairs() {
  DigitPairs pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs.pair[i][0] = static_cast<char>('0' + i / 10);
    pairs.pair[i][1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
inline constexpr DigitPairs kDigitPairs = MakeDigitPairs();

// A value of 0 to 99 as its two digits.
inline char* PutTwoDigits(char* at, int value) {
  memcpy(at, kDigitPairs.pair[value], 2);
  return at + 2;
}

// A value, 0 or more and below 10 to the power of width, as width digits with leading zeros.
constexpr char* PutFixedDigits(char* at, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + width;
}

// The decimal form of value (DecimalOf), right-aligned with spaces in a field of width and never
// cut, as kalvet lists numbers; width 0 writes the digits alone.
inline char* PutAnyNumber(char* at, int value, int width) {
  const Decimal decimal = DecimalOf(value);
  for (int pad = decimal.length; pad < width; ++pad) *at++ = ' ';
  memcpy(at, decimal.text, static_cast<size_t>(decimal.length));
  return at + decimal.length;
}

// The same. Speed: without a loop or a copy for the numbers of most lines that the companions
// write, a note's number of 1 to 99 and a year of 1000 to 9999, two digits at a time: a third of
// an export of a whole book.
inline char* PutRight(char* at, int value, int width) {
  if (value >= 0 && value < 10 && width <= 2) {
    if (width == 2) *at++ = ' ';
    *at = static_cast<char>('0' + value);
    return at + 1;
  }
  if (value >= 10 && value < 100 && width <= 2) return PutTwoDigits(at, value);
  if (value >= 1000 && value < 10000 && width <= 4) {
    return PutTwoDigits(PutTwoDigits(at, value / 100), value % 100);
  }
  return PutAnyNumber(at, value, width);
}

// The decimal form of value, as DecimalOf has it.
inline char* PutDecimal(char* at, int value) {
  return PutRight(at, value, 0);
}
