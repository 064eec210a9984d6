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

// Each converts the bytes as ConvertBytes does: it stops at the end of the input, at a character
// that has no form in the target or bytes that are not valid (kInvalid), at a character of which
// only the first bytes are there (kIncomplete), or before a character that does not fit in the
// output (kFull).
Conversion Cp932ToUtf8(const char* in, size_t length, char* out, size_t capacity);
Conversion Utf8ToCp932(const char* in, size_t length, char* out, size_t capacity);
