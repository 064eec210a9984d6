#include "companion/base/note_text.h"

#include <cstdint>
#include <cstring>

#include "companion/base/word_scan.h"
#include "platform/cp932.h"
#include "services/numbers.h"
#include "store/day_record.h"

namespace {

constexpr char kUtf8Replacement[] = "\xEF\xBF\xBD";

// The UTF-8 form of each CP932 character, remembered from its first conversion: a full book
// holds a few hundred different characters in thousands of notes, and one call of iconv costs
// more than the rest of a note's line. A length of 0 means not converted yet. The forms are the
// process's, not a run's: CP932 to UTF-8 gives the same whoever converts.
struct Utf8Form {
  char bytes[3];
  uint8_t length;
};
static_assert(sizeof(Utf8Form) == 4);
constexpr uint8_t kNoForm = 0xFF;
// Marks the length of a character that CP932 holds twice (HeldTwice): the loop of known forms
// leaves it to the way of PutConvertedForm, where the text is found not to be shown exactly. A
// length with this bit, kNoForm among them, is no exact form.
constexpr uint8_t kHeldTwice = 0x80;
// By the two bytes of a double-byte character (DoubleByteForm). A pair that is no character
// keeps length 0 and so always takes the slow way, which tells it apart. At namespace scope, with
// the half-width katakana's: tables built as the texts need them, for every run of the process.
Utf8Form double_byte_forms[0x10000];
Utf8Form katakana_forms[0xDF - 0xA1 + 1];

Utf8Form& DoubleByteForm(const unsigned char* character) {
  // Speed: the two bytes as one number in the machine's order, from one load.
  uint16_t pair;
  memcpy(&pair, character, sizeof pair);
  return double_byte_forms[pair];
}

// The bytes that can follow a lead byte.
struct TrailBytes {
  bool can_follow[256];
};
constexpr TrailBytes MakeTrailBytes() {
  TrailBytes trail{};
  for (int b = 0; b < 256; ++b)
    trail.can_follow[b] = IsCp932TrailByte(static_cast<unsigned char>(b));
  return trail;
}
constexpr TrailBytes kTrailBytes = MakeTrailBytes();

// Eight bytes that are all written as they are. Speed: inlined into both forms of ShowText; a
// call costs more than the test (the ASCII export).
[[gnu::always_inline]] inline bool IsPlainWord(uint64_t word, const TextEscape& escape) {
  if (HasNonPrintable(word)) return false;
  for (const char* escaped = escape.rule.escaped; *escaped != '\0'; ++escaped) {
    if (HasByte(word, static_cast<unsigned char>(*escaped))) return false;
  }
  return true;
}

char* PutReplacement(const OutputCharset& charset, char* at) {
  memcpy(at, charset.replacement, static_cast<size_t>(charset.replacement_length));
  return at + charset.replacement_length;
}

// A control byte as the character that pictures it, U+2400 to U+241F for 00h to 1Fh and U+2421
// for 7Fh, where the output set has them; the import turns them back into the bytes.
char* PutControl(const OutputCharset& charset, unsigned char b, char* at) {
  if (!charset.control_pictures) return PutReplacement(charset, at);
  at[0] = '\xE2';
  at[1] = '\x90';
  at[2] = static_cast<char>(b == 0x7F ? 0xA1 : 0x80 + b);
  return at + 3;
}

// The double-byte characters that CP932 holds twice, whose UTF-8 form comes back as the bytes of
// the other: NEC's row 13 has ≒ ≡ ∫ √ ⊥ ∠ ∵ ∩ ∪ of row 2 too, every character of NEC's selection
// of IBM's extensions (EDh, EEh) is one of IBM's extensions as well, and IBM's extensions (FAh)
// have the Roman numerals, ¬, ㈱, №, ℡ and ∵ of the rows before.
bool HeldTwice(unsigned char lead, unsigned char trail) {
  switch (lead) {
    case 0x87:
      return trail == 0x90 || trail == 0x91 || trail == 0x92 || trail == 0x95 || trail == 0x96 ||
             trail == 0x97 || trail == 0x9A || trail == 0x9B || trail == 0x9C;
    case 0xED:
    case 0xEE:
      return true;
    case 0xFA:
      return (trail >= 0x4A && trail <= 0x54) || (trail >= 0x58 && trail <= 0x5B);
    default:
      return false;
  }
}

// The character's UTF-8 form, converted by iconv the first time it is met.
char* PutConvertedForm(const OutputCharset& charset, Utf8Form& form, const char* character,
                       int size, char* at) {
  if (form.length == 0) {
    char converted[8];
    const Conversion done = ConvertBytes(charset.from_cp932, character, static_cast<size_t>(size),
                                         converted, sizeof converted);
    const bool whole =
        done.stop == ConvertStop::kDone && done.written >= 1 && done.written <= sizeof form.bytes;
    form.length = whole ? static_cast<uint8_t>(done.written) : kNoForm;
    if (whole) {
      memcpy(form.bytes, converted, done.written);
      const auto* bytes = reinterpret_cast<const unsigned char*>(character);
      if (size == 2 && HeldTwice(bytes[0], bytes[1])) form.length |= kHeldTwice;
    }
  }
  if (form.length == kNoForm) return PutReplacement(charset, at);
  // Three bytes always fit; only the form's own count is kept.
  at[0] = form.bytes[0];
  at[1] = form.bytes[1];
  at[2] = form.bytes[2];
  return at + (form.length & ~kHeldTwice);
}

// The characters of CP932 whose code point is not the one that JIS X 0208 gives the same
// character: iconv's EUC-JP has them under the other, so they are converted from it.
struct OtherForm {
  unsigned char lead, trail;
  const char* utf8;
};
constexpr OtherForm kOtherForms[] = {
    {0x81, 0x7C, "\xE2\x88\x92"},  // − U+FF0D in CP932, U+2212 in JIS
    {0x81, 0x61, "\xE2\x80\x96"},  // ‖ U+2225, U+2016
    {0x81, 0x91, "\xC2\xA2"},      // ¢ U+FFE0, U+00A2
    {0x81, 0x92, "\xC2\xA3"},      // £ U+FFE1, U+00A3
    {0x81, 0xCA, "\xC2\xAC"},      // ¬ U+FFE2, U+00AC
};

// A character that the output set has no form for: its other code point's form, where the set
// has that, else the replacement (and *replaced true, where the caller asks).
char* PutOtherForm(const OutputCharset& charset, const char* character, size_t size, char* at,
                   bool* replaced) {
  if (size == 2 && charset.from_utf8 != kNoConverter) {
    for (const OtherForm& form : kOtherForms) {
      if (static_cast<unsigned char>(character[0]) != form.lead ||
          static_cast<unsigned char>(character[1]) != form.trail) {
        continue;
      }
      char converted[8];
      const Conversion done = ConvertBytes(charset.from_utf8, form.utf8, strlen(form.utf8),
                                           converted, sizeof converted);
      if (done.stop != ConvertStop::kDone || done.written == 0) break;
      memcpy(at, converted, done.written);
      return at + done.written;
    }
  }
  if (replaced != nullptr) *replaced = true;
  return PutReplacement(charset, at);
}

// Converts the run of whole, well-formed characters beyond ASCII that starts the text; one that
// has no form in the output set becomes the replacement, and the rest of the run goes on. Returns
// the end of what it wrote, and the run's length in *used.
char* PutRun(const OutputCharset& charset, const char* text, size_t text_length, char* at,
             char* end, size_t* used, bool* replaced) {
  const char* run = text;
  size_t length = NextCp932Piece(text, 0, text_length, 0, 0).length;
  *used = length;
  while (length > 0) {
    const Conversion done =
        ConvertBytes(charset.from_cp932, run, length, at, static_cast<size_t>(end - at));
    at += done.written;
    if (done.stop != ConvertStop::kInvalid) break;
    const size_t failed = IsCp932LeadByte(static_cast<unsigned char>(run[done.read])) ? 2 : 1;
    at = PutOtherForm(charset, run + done.read, failed, at, replaced);
    run += done.read + failed;
    length -= done.read + failed;
  }
  return at;
}

}  // namespace

CharsetProblem OpenOutputCharset(const char* name, OutputCharset* charset) {
  if (NamesCp932(name)) {
    *charset = {OutputKind::kCp932, kNoConverter, "?", 1, false, kNoConverter};
    return CharsetProblem::kNone;
  }
  Converter converter = kNoConverter;
  const CharsetProblem problem = OpenAsciiConverter(name, "CP932", &converter);
  if (problem != CharsetProblem::kNone) return problem;
  if (NamesUtf8(name)) {
    *charset = {OutputKind::kUtf8, converter, kUtf8Replacement, 3, true, kNoConverter};
  } else {
    *charset = {OutputKind::kOther, converter, "?", 1, false, OpenConverter(name, "UTF-8")};
  }
  return CharsetProblem::kNone;
}

namespace {

// ShowNoteText; with kTellsExact, *exact too (without, none of its tests are made).
template <bool kTellsExact>
int ShowText(const OutputCharset& charset, const char* text, int length, const TextEscape& escape,
             char* out, bool* exact) {
  bool inexact = false;
  const NoteByte* const classes = escape.classes;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  char* at = out;
  char* const end = out + kShownTextCapacity;
  int i = 0;
  while (i < length) {
    const unsigned char b = bytes[i];
    const NoteByte byte_class = classes[b];
    if (byte_class == kPlain) {
      // A run of plain ASCII, found first and then copied at once. Speed: eight bytes a test
      // where they are all plain.
      int run_end = i + 1;
      while (run_end + 8 <= length && IsPlainWord(LoadWord(text + run_end), escape)) run_end += 8;
      while (run_end < length && classes[bytes[run_end]] == kPlain) ++run_end;
      memcpy(at, text + i, static_cast<size_t>(run_end - i));
      at += run_end - i;
      i = run_end;
      continue;
    }
    if (byte_class == kLead && charset.kind == OutputKind::kUtf8) {
      // The double-byte characters that follow each other, as far as their forms are known: the
      // most part of a Japanese text, in a loop of its own. Only a lead and a trail byte have a
      // known form, so the loop needs no other test of the bytes.
      // Speed: a pointer through the text, and each form taken whole.
      const unsigned char* next = bytes + i;
      const unsigned char* const last = bytes + length - 1;
      while (next < last) {
        const Utf8Form& form = DoubleByteForm(next);
        // The form's bytes, before it is known to be one; the byte after them is overwritten.
        memcpy(at, &form, sizeof form);
        const unsigned form_length = form.length;
        if (form_length - 1u >= sizeof form.bytes) break;
        at += form_length;
        next += 2;
      }
      if (next != bytes + i) {
        i = static_cast<int>(next - bytes);
        continue;
      }
    }
    int size = 0;
    if (byte_class == kKatakana) {
      size = 1;
    } else if (byte_class == kLead && i + 1 < length && kTrailBytes.can_follow[bytes[i + 1]]) {
      size = 2;
    }
    if (size == 0) {
      if (byte_class == kControl && escape.rule.controls_as_unicode_escapes) {
        memcpy(at, "\\u00", 4);
        at[4] = kLowerHexDigits[b >> 4];
        at[5] = kLowerHexDigits[b & 0xF];
        at += 6;
      } else if (byte_class == kControl) {
        if (kTellsExact && !charset.control_pictures) inexact = true;
        at = PutControl(charset, b, at);
      } else if (byte_class == kEscaped) {
        *at++ = escape.rule.mark;
        *at++ = static_cast<char>(b);
      } else if (byte_class == kLead && i + 1 == length && length == SlotTextBytes) {
        // The first byte of a character that the 60-byte cut left alone: no character, no mark.
        inexact = true;
      } else {
        inexact = true;
        at = PutReplacement(charset, at);
      }
      ++i;
    } else if (charset.kind == OutputKind::kUtf8) {
      // A character met for the first time, one that CP932 holds twice, or a half-width katakana.
      Utf8Form& form = size == 2 ? DoubleByteForm(bytes + i) : katakana_forms[b - 0xA1];
      at = PutConvertedForm(charset, form, text + i, size, at);
      if (kTellsExact && (form.length & kHeldTwice) != 0) inexact = true;  // kNoForm has it too
      i += size;
    } else if (charset.kind == OutputKind::kCp932) {
      memcpy(at, text + i, static_cast<size_t>(size));
      at += size;
      i += size;
    } else {
      // The characters that follow each other go to iconv together.
      size_t used = 0;
      at = PutRun(charset, text + i, static_cast<size_t>(length - i), at, end, &used,
                  kTellsExact ? &inexact : nullptr);
      i += static_cast<int>(used);
    }
  }
  if (kTellsExact) *exact = !inexact;
  return static_cast<int>(at - out);
}

}  // namespace

int ShowNoteText(const OutputCharset& charset, const char* text, int length,
                 const TextEscape& escape, char* out) {
  return ShowText<false>(charset, text, length, escape, out, nullptr);
}

int ShowNoteText(const OutputCharset& charset, const char* text, int length,
                 const TextEscape& escape, char* out, bool* exact) {
  return ShowText<true>(charset, text, length, escape, out, exact);
}
