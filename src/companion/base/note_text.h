// A note's text as the export writes it: in the output character set, with what kalvet would not
// show as a character replaced, and with the escapes of the output format.
#pragma once

#include "companion/base/options.h"
#include "platform/charset.h"

enum class OutputKind {
  kUtf8,   // converted, each character's form remembered after its first conversion
  kCp932,  // the stored bytes themselves
  kOther,  // converted run by run
};

struct OutputCharset {
  OutputKind kind;
  Converter from_cp932;  // kUtf8 and kOther
  const char* replacement;
  int replacement_length;
  bool control_pictures;  // UTF-8 has a character that pictures each control byte
  // kOther: from UTF-8, for the characters that CP932 maps to another code point than the set's
  // own form of the same character (EUC-JP's minus, double bar, cent, pound and not signs)
  Converter from_utf8;
};

// Opens the conversion from CP932 to the named set, which must write ASCII as ASCII
// (OpenAsciiConverter).
CharsetProblem OpenOutputCharset(const char* name, OutputCharset* charset);

// The escapes of the formats: none, a CSV field's doubled quotes, the backslashes of an
// iCalendar TEXT value, or those of a JSON string (control bytes as \u0000 to \u001F, \u007F).
enum class TextEscape { kNone, kCsv, kIcs, kJson };

// The largest result of ShowNoteText, for a text of at most 60 bytes.
constexpr int kShownTextCapacity = 1024;

// Writes the text (CP932 bytes, at most 60) into out and returns the bytes written. Each control
// byte (00h-1Fh, 7Fh) becomes its escape in JSON, else its control picture in UTF-8 (U+2400 to
// U+241F, U+2421 for 7Fh),
// so that no control byte reaches the output and none is lost, and "?" elsewhere. Each byte that
// starts no CP932 character, each lead byte not followed by a trail byte, and each character that
// has no form in the output set becomes the replacement (U+FFFD in UTF-8, "?" elsewhere); a lead
// byte that ends a text of 60 bytes, the remains of a character cut in two when the note was
// stored, is dropped.
int ShowNoteText(const OutputCharset& charset, const char* text, int length, TextEscape escape,
                 char* out);

// The same, and *exact whether the shown text stands for the bytes exactly, as read back from it:
// false where a replacement was written or the cut's lead byte dropped, and (in UTF-8) where a
// character was written that CP932 holds twice, whose form comes back as the bytes of the other
// (NEC's row 13 and IBM's extensions share some). Control pictures and escapes count as exact.
int ShowNoteText(const OutputCharset& charset, const char* text, int length, TextEscape escape,
                 char* out, bool* exact);
