#include "companion/readers/import_charset.h"

#include <bit>
#include <cstring>

#include "companion/base/options.h"
#include "companion/base/word_scan.h"
#include "companion/readers/incoming.h"
#include "platform/cp932.h"

namespace {

// The sets a run reads: --encoding's or the locale's, and UTF-8 for a file with a byte order mark;
// each opened once and held for the run, however many inputs are read in it.
constexpr int kOpenedCapacity = 2;
InputCharset opened[kOpenedCapacity];
int opened_count = 0;

}  // namespace

CharsetProblem OpenInputCharset(const char* name, InputCharset* charset) {
  for (int i = 0; i < opened_count; ++i) {
    if (strcmp(opened[i].name, name) != 0) continue;
    *charset = opened[i];
    return CharsetProblem::kNone;
  }
  *charset = {name, true, false, kNoConverter, kNoConverter};
  if (!NamesCp932(name)) {
    // The CSV's commas, quotes and line ends are read as ASCII bytes.
    Converter converter = kNoConverter;
    const CharsetProblem problem = OpenAsciiConverter("CP932", name, &converter);
    if (problem != CharsetProblem::kNone) return problem;
    const bool utf8 = NamesUtf8(name);
    *charset = {name, false, utf8, converter, utf8 ? kNoConverter : OpenConverter("UTF-8", name)};
  }
  if (opened_count < kOpenedCapacity) opened[opened_count++] = *charset;
  return CharsetProblem::kNone;
}

namespace {

// True when every byte is ASCII.
bool IsAscii(const char* bytes, int length) {
  int i = 0;
  while (i + 8 <= length && (LoadWord(bytes + i) & kByteHighs) == 0) i += 8;
  while (i < length && (bytes[i] & 0x80) == 0) ++i;
  return i == length;
}

}  // namespace

int FirstNonAscii(const char* bytes, int from, int end) {
  int i = from;
  for (; i + 8 <= end; i += 8) {
    const uint64_t high = LoadWord(bytes + i) & kByteHighs;
    if (high == 0) continue;
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(high)
                                                               : std::countl_zero(high);
    return i + bit / 8;
  }
  while (i < end && (bytes[i] & 0x80) == 0) ++i;
  return i;
}

FieldConversion ConvertBeyondAscii(const InputCharset& charset, const char* in, int length,
                                   char* out, int capacity) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  if (charset.cp932) {
    // Every byte is a character, but for a lead byte with its trail byte: ASCII (control bytes
    // included) or a half-width katakana.
    for (int i = 0; i < length;) {
      const int size = Cp932CharacterSize(bytes, i, length);
      if (size == 1 && bytes[i] >= 0x80 && !IsHalfWidthKatakana(bytes[i])) {
        return {FieldFault::kNotValid, 0, 0};
      }
      i += size;
    }
    memcpy(out, in, static_cast<size_t>(length));
    return {FieldFault::kNone, length, 0};
  }
  const Conversion done = ConvertBytes(charset.to_cp932, in, static_cast<size_t>(length), out,
                                       static_cast<size_t>(capacity));
  if (done.stop == ConvertStop::kDone)
    return {FieldFault::kNone, static_cast<int>(done.written), 0};
  const int left = length - static_cast<int>(done.read);
  if (charset.utf8) {
    uint32_t code = 0;
    if (DecodeStrictUtf8(bytes + done.read, left, &code) == 0) return {FieldFault::kNotValid, 0, 0};
    return {FieldFault::kNoCp932Form, 0, code};
  }
  char utf8[8];
  const Conversion check = charset.to_utf8 == kNoConverter
                               ? Conversion{ConvertStop::kInvalid, 0, 0}
                               : ConvertBytes(charset.to_utf8, in + done.read,
                                              static_cast<size_t>(left), utf8, sizeof utf8);
  const bool character = check.read > 0 || check.stop == ConvertStop::kFull;
  return {character ? FieldFault::kNoCp932Form : FieldFault::kNotValid, 0, 0};
}

FieldConversion ConvertField(const InputCharset& charset, const char* in, int length, char* out,
                             int capacity) {
  if (IsAscii(in, length)) {
    memcpy(out, in, static_cast<size_t>(length));
    return {FieldFault::kNone, length, 0};
  }
  return ConvertBeyondAscii(charset, in, length, out, capacity);
}
