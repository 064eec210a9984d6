// A note's text as the export writes it: in the output character set, with what kalvet would not
// show as a character replaced, and with the escapes of the output format.
#pragma once

#include <cstdint>

#include "companion/base/options.h"
#include "platform/charset.h"
#include "platform/cp932.h"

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

// What a byte of a note's text is, for the way a format writes it.
enum NoteByte : uint8_t {
  kStray,     // a byte that starts no character: the replacement
  kControl,   // 00h-1Fh and 7Fh: its control picture, or the replacement
  kPlain,     // printable ASCII, as it is
  kEscaped,   // printable ASCII that the format escapes
  kKatakana,  // a half-width katakana, one byte
  kLead,      // the first of two bytes
};

// How a format escapes a note's text, as it is written down: the printable ASCII bytes that it
// escapes, each with the mark before it, and whether control bytes are written as \u0000 to
// \u001F and \u007F (a JSON string) instead of as their pictures.
struct EscapeRule {
  char escaped[4];  // up to the first NUL
  char mark;
  bool controls_as_unicode_escapes;
};

// Each byte's class under a rule, made at compile time.
struct NoteByteClasses {
  NoteByte of[256];
};
constexpr NoteByteClasses ClassesUnder(const EscapeRule& rule) {
  NoteByteClasses classes{};
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    if (b >= 0x20 && b < 0x7F) {
      classes.of[b] = kPlain;
    } else if (b < 0x20 || b == 0x7F) {
      classes.of[b] = kControl;
    } else if (IsHalfWidthKatakana(byte)) {
      classes.of[b] = kKatakana;
    } else if (IsCp932LeadByte(byte)) {
      classes.of[b] = kLead;
    } else {
      classes.of[b] = kStray;
    }
  }
  for (const char* escaped = rule.escaped; *escaped != '\0'; ++escaped) {
    classes.of[static_cast<unsigned char>(*escaped)] = kEscaped;
  }
  return classes;
}
template <EscapeRule kRule>
inline constexpr NoteByteClasses kClassesUnder = ClassesUnder(kRule);

// A format's escape: its rule and the classes of the bytes under it. A format with an escape of
// its own needs one more of these, EscapeOf its rule, and nothing else.
struct TextEscape {
  EscapeRule rule;
  const NoteByte* classes;

  // None; a CSV field's doubled quotes; the backslashes of an iCalendar TEXT value; those of a
  // JSON string.
  static const TextEscape kNone;
  static const TextEscape kCsv;
  static const TextEscape kIcs;
  static const TextEscape kJson;
};

template <EscapeRule kRule>
constexpr TextEscape EscapeOf() {
  return {kRule, kClassesUnder<kRule>.of};
}

inline constexpr TextEscape TextEscape::kNone = EscapeOf<EscapeRule{"", '\0', false}>();
inline constexpr TextEscape TextEscape::kCsv = EscapeOf<EscapeRule{"\"", '"', false}>();
inline constexpr TextEscape TextEscape::kIcs = EscapeOf<EscapeRule{"\\;,", '\\', false}>();
inline constexpr TextEscape TextEscape::kJson = EscapeOf<EscapeRule{"\"\\", '\\', true}>();

// The largest result of ShowNoteText, for a text of at most 60 bytes.
constexpr int kShownTextCapacity = 1024;

// Writes the text (CP932 bytes, at most 60) into out, with the escape's marks, and returns the
// bytes written. Each control byte (00h-1Fh, 7Fh) becomes its \u escape where the escape's rule
// says so (JSON), else its control picture in UTF-8 (U+2400 to U+241F, U+2421 for 7Fh), so that
// no control byte reaches the output and none is lost, and "?" elsewhere. Each byte that
// starts no CP932 character, each lead byte not followed by a trail byte, and each character that
// has no form in the output set becomes the replacement (U+FFFD in UTF-8, "?" elsewhere); a lead
// byte that ends a text of 60 bytes, the remains of a character cut in two when the note was
// stored, is dropped.
int ShowNoteText(const OutputCharset& charset, const char* text, int length,
                 const TextEscape& escape, char* out);

// The same, and *exact whether the shown text stands for the bytes exactly, as read back from it:
// false where a replacement was written or the cut's lead byte dropped, and (in UTF-8) where a
// character was written that CP932 holds twice, whose form comes back as the bytes of the other
// (NEC's row 13 and IBM's extensions share some). Control pictures and escapes count as exact.
int ShowNoteText(const OutputCharset& charset, const char* text, int length,
                 const TextEscape& escape, char* out, bool* exact);
