#include "companion/note_text.h"

#include <cstdint>
#include <cstring>

#include "platform/cp932.h"
#include "store/day_record.h"

namespace {

constexpr char kUtf8Replacement[] = "\xEF\xBF\xBD";

// The UTF-8 form of each CP932 character, remembered from its first conversion: a full book
// holds a few hundred different characters in thousands of notes, and one call of iconv costs
// more than the rest of a note's line. A length of 0 means not converted yet.
struct Utf8Form {
  uint8_t length;
  char bytes[3];
};
constexpr uint8_t kNoForm = 0xFF;
constexpr int kLeadValues = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr int kTrailValues = 0xFC - 0x40 + 1;
Utf8Form double_byte_forms[kLeadValues * kTrailValues];
Utf8Form katakana_forms[0xDF - 0xA1 + 1];

Utf8Form& FormOf(const unsigned char* character, int size) {
  if (size == 1) return katakana_forms[character[0] - 0xA1];
  const int lead = character[0] <= 0x9F ? character[0] - 0x81 : character[0] - 0xE0 + 0x1F;
  return double_byte_forms[lead * kTrailValues + character[1] - 0x40];
}

// Where the text is written, and how far it may go.
struct Writer {
  const OutputCharset& charset;
  char* at;
  char* end;
};

void Put(Writer& writer, const char* bytes, size_t length) {
  memcpy(writer.at, bytes, length);
  writer.at += length;
}

void PutReplacement(Writer& writer) {
  Put(writer, writer.charset.replacement, static_cast<size_t>(writer.charset.replacement_length));
}

void PutAscii(Writer& writer, char c, TextEscape escape) {
  if (escape == TextEscape::kCsv && c == '"') *writer.at++ = '"';
  if (escape == TextEscape::kIcs && (c == '\\' || c == ';' || c == ',')) *writer.at++ = '\\';
  *writer.at++ = c;
}

void PutUtf8(Writer& writer, const unsigned char* character, int size) {
  Utf8Form& form = FormOf(character, size);
  if (form.length == 0) {
    char converted[8];
    const Conversion done =
        ConvertBytes(writer.charset.from_cp932, reinterpret_cast<const char*>(character),
                     static_cast<size_t>(size), converted, sizeof converted);
    const bool whole =
        done.stop == ConvertStop::kDone && done.written >= 1 && done.written <= sizeof form.bytes;
    form.length = whole ? static_cast<uint8_t>(done.written) : kNoForm;
    if (whole) memcpy(form.bytes, converted, done.written);
  }
  if (form.length == kNoForm) {
    PutReplacement(writer);
  } else {
    Put(writer, form.bytes, form.length);
  }
}

// Converts a run of whole, well-formed characters; one that has no form in the output set
// becomes the replacement, and the rest of the run goes on.
void PutRun(Writer& writer, const char* run, size_t length) {
  while (length > 0) {
    const Conversion done = ConvertBytes(writer.charset.from_cp932, run, length, writer.at,
                                         static_cast<size_t>(writer.end - writer.at));
    writer.at += done.written;
    if (done.stop != ConvertStop::kInvalid) return;
    const size_t failed = IsCp932LeadByte(static_cast<unsigned char>(run[done.read])) ? 2 : 1;
    PutReplacement(writer);
    run += done.read + failed;
    length -= done.read + failed;
  }
}

}  // namespace

CharsetProblem OpenOutputCharset(const char* name, OutputCharset* charset) {
  if (NamesCp932(name)) {
    *charset = {OutputKind::kCp932, kNoConverter, "?", 1};
    return CharsetProblem::kNone;
  }
  const Converter converter = OpenConverter(name, "CP932");
  if (converter == kNoConverter) return CharsetProblem::kUnknown;
  char ascii[0x7F - 0x20 + 3];
  int count = 0;
  for (int c = 0x20; c < 0x7F; ++c) ascii[count++] = static_cast<char>(c);
  ascii[count++] = '\r';
  ascii[count++] = '\n';
  char converted[4 * sizeof ascii];
  const Conversion done =
      ConvertBytes(converter, ascii, static_cast<size_t>(count), converted, sizeof converted);
  if (done.stop != ConvertStop::kDone || done.written != static_cast<size_t>(count) ||
      memcmp(ascii, converted, done.written) != 0) {
    return CharsetProblem::kNotAscii;
  }
  if (NamesUtf8(name)) {
    *charset = {OutputKind::kUtf8, converter, kUtf8Replacement, 3};
  } else {
    *charset = {OutputKind::kOther, converter, "?", 1};
  }
  return CharsetProblem::kNone;
}

int ShowNoteText(const OutputCharset& charset, const char* text, int length, TextEscape escape,
                 char* out) {
  Writer writer = {charset, out, out + kShownTextCapacity};
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // The characters not yet converted, for kOther: text[run_start] up to text[i].
  int run_start = 0;
  auto flush_run = [&](int i) {
    if (i > run_start) PutRun(writer, text + run_start, static_cast<size_t>(i - run_start));
  };
  int i = 0;
  while (i < length) {
    const unsigned char b = bytes[i];
    int size = 0;
    if (IsHalfWidthKatakana(b)) {
      size = 1;
    } else if (IsCp932LeadByte(b) && i + 1 < length && IsCp932TrailByte(bytes[i + 1])) {
      size = 2;
    }
    if (size > 0 && charset.kind == OutputKind::kOther) {
      i += size;
      continue;
    }
    flush_run(i);
    if (size == 0 && b >= 0x20 && b < 0x7F) {
      PutAscii(writer, static_cast<char>(b), escape);
    } else if (size == 0 && IsCp932LeadByte(b) && i + 1 == length && length == MaxTextLength) {
      // The first byte of a character that the 60-byte cut left alone: no character, no mark.
    } else if (size == 0) {
      PutReplacement(writer);
    } else if (charset.kind == OutputKind::kCp932) {
      Put(writer, text + i, static_cast<size_t>(size));
    } else {
      PutUtf8(writer, bytes + i, size);
    }
    i += size > 0 ? size : 1;
    run_start = i;
  }
  flush_run(i);
  return static_cast<int>(writer.at - out);
}
