// CP932 to and from EUC-JP through the built-in tables, answering as iconv(3) of the C library
// answers: the same bytes, the same stops at the same places. No converter is opened, loaded or
// allocated.
#pragma once

#include <stddef.h>

#include "platform/charset.h"

// Each converts the bytes as ConvertBytes does: it stops at the end of the input, at a character
// that has no form in the target or bytes that are not valid (kInvalid), at a character of which
// only the first bytes are there (kIncomplete), or before a character that does not fit in the
// output (kFull).
Conversion Cp932ToEucJp(const char* in, size_t length, char* out, size_t capacity);
Conversion EucJpToCp932(const char* in, size_t length, char* out, size_t capacity);

// Bytes start to end - 1 of the CP932 text as an EUC-JP terminal shows them, into out (room for
// 3 x (end - start) bytes): a character without an EUC-JP form, an undecodable byte and a control
// byte of the note (bytes note_start to note_end - 1) each as "?". Returns the bytes written.
size_t Cp932ToEucJpTerminal(const char* text, size_t start, size_t end, size_t note_start,
                            size_t note_end, char* out);
