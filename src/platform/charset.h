// Character sets by name, for the companion commands' input and output.
#pragma once

#include <cstddef>
#include <cstdint>

// The companion commands convert between CP932 and any character set that iconv(3) names.

// The locale's character set (LC_ALL, LC_CTYPE, LANG), by the rules of the terminal's: the C and
// POSIX locales count as UTF-8, and every name of Shift_JIS or CP932 gives "CP932".
const char* LocaleCharset();
// The character set that files and pipes are read and written in when none is named: the
// locale's on POSIX; UTF-8 on Windows, so that a file moves between the systems as it is.
const char* FileCharset();
bool NamesUtf8(const char* charset);
// Shift_JIS by one of its names: its bytes are CP932's, as kalvet's own are.
bool NamesCp932(const char* charset);

// A conversion between two character sets, held open for the run.
using Converter = intptr_t;
constexpr Converter kNoConverter = -1;
// kNoConverter when the system converts no such pair.
Converter OpenConverter(const char* to_charset, const char* from_charset);

// How far a conversion went. A conversion ends where it stops: at the end of the input, at a
// character that has no form in the target set or bytes that are not valid (kInvalid), at a
// character of which only the first bytes are there (kIncomplete), or where the output is full
// (kFull). Every call starts in the initial shift state and returns to it at the end.
enum class ConvertStop { kDone, kInvalid, kIncomplete, kFull };
struct Conversion {
  ConvertStop stop;
  size_t read;     // input bytes converted
  size_t written;  // output bytes
};
Conversion ConvertBytes(Converter converter, const char* in, size_t length, char* out,
                        size_t capacity);
