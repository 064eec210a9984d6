// Number conversion of command fields, and runs of blanks.
#pragma once

#include <cstdint>

#include "run/text.h"

// The whole text must be one number: optional leading spaces, an optional sign, then decimal
// digits (at most 2^31 - 1) or "$" and hexadecimal digits (any 32-bit pattern). Anything else,
// trailing bytes included, gives 0.
int32_t ToNumberOrZero(const char* bytes, int length);

// A text of n spaces, n capped at 255; empty for n below 1.
Text BlankText(int16_t n);
