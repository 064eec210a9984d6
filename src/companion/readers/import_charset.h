// The character set of kalvet-import's CSV, and a field's bytes in it made CP932, the set of the
// book, or the reason they cannot be.
#pragma once

#include <cstdint>

#include "companion/base/options.h"
#include "platform/charset.h"

struct InputCharset {
  const char* name;
  bool cp932;  // the bytes are CP932 already, and only checked
  bool utf8;
  Converter to_cp932;
  // From the set to UTF-8, which has a form for every character: where it stops too, the bytes
  // are no character; else the character has no CP932 form.
  Converter to_utf8;
};

// The set of that name, whose commas, quotes and line ends are ASCII bytes, opened once in a run
// however many inputs are read in it, into *charset; or why it cannot be used, which the run
// tells as it ends.
CharsetProblem OpenInputCharset(const char* name, InputCharset* charset);

// The first byte at or after from that is not ASCII, or end.
int FirstNonAscii(const char* bytes, int from, int end);

enum class FieldFault { kNone, kNotValid, kNoCp932Form };

struct FieldConversion {
  FieldFault fault;
  int length;     // bytes written
  uint32_t code;  // kNoCp932Form from UTF-8: the character
};

// The field, which holds a byte beyond ASCII, in CP932 in out (capacity bytes: CP932 never takes
// more bytes for a character than any set the import reads), or why it cannot be.
FieldConversion ConvertBeyondAscii(const InputCharset& charset, const char* in, int length,
                                   char* out, int capacity);

// Any field so: ASCII is the same in every set that the import reads, and is copied.
FieldConversion ConvertField(const InputCharset& charset, const char* in, int length, char* out,
                             int capacity);
