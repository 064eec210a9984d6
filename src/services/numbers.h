// Number conversion of command fields, and runs of blanks.
#pragma once

#include <cstdint>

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

// The decimal form of a number: a "-" before a negative one, no plus sign, no leading zeros, a
// single 0 for zero. text ends with a 0 byte after its length bytes.
struct Decimal {
  char text[24];
  int length;
};
Decimal DecimalOf(int64_t value);
