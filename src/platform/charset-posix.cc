#include "platform/charset-posix.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>

namespace {

enum class Charset { kUnknown, kUtf8, kCp932, kOther };

Charset charset = Charset::kUnknown;
const char* codeset = "UTF-8";
iconv_t to_terminal = reinterpret_cast<iconv_t>(-1);
iconv_t from_terminal = reinterpret_cast<iconv_t>(-1);

bool SameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

void LearnCharset() {
  if (charset != Charset::kUnknown) return;
  setlocale(LC_CTYPE, "");
  const char* name = nl_langinfo(CODESET);
  if (name == nullptr || *name == '\0' || SameName(name, "ANSI_X3.4-1968") ||
      SameName(name, "US-ASCII") || SameName(name, "UTF-8") || SameName(name, "UTF8")) {
    charset = Charset::kUtf8;
    codeset = "UTF-8";
  } else if (SameName(name, "SHIFT_JIS") || SameName(name, "SHIFT-JIS") || SameName(name, "SJIS") ||
             SameName(name, "CP932") || SameName(name, "WINDOWS-31J") || SameName(name, "MS_KANJI")) {
    charset = Charset::kCp932;
  } else {
    charset = Charset::kOther;
    codeset = name;
  }
}

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool IsHalfWidthKatakana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

size_t Replacement(char* out) {
  if (charset == Charset::kUtf8) {
    memcpy(out, "\xEF\xBF\xBD", 3);
    return 3;
  }
  *out = '?';
  return 1;
}

// One CP932 character through iconv; the replacement when it has no form in the terminal's set.
size_t ConvertCharacter(const char* in, size_t length, char* out) {
  if (to_terminal == reinterpret_cast<iconv_t>(-1)) {
    to_terminal = iconv_open(codeset, "CP932");
    if (to_terminal == reinterpret_cast<iconv_t>(-1)) return Replacement(out);
  }
  char* source = const_cast<char*>(in);
  size_t source_left = length;
  char* target = out;
  size_t target_left = 8;
  if (iconv(to_terminal, &source, &source_left, &target, &target_left) == static_cast<size_t>(-1) ||
      source_left != 0) {
    iconv(to_terminal, nullptr, nullptr, nullptr, nullptr);
    return Replacement(out);
  }
  return static_cast<size_t>(target - out);
}

}  // namespace

bool TerminalIsCp932() {
  LearnCharset();
  return charset == Charset::kCp932;
}

size_t Cp932ToTerminal(const char* in, size_t length, char* out) {
  LearnCharset();
  size_t written = 0;
  size_t i = 0;
  while (i < length) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (charset == Charset::kCp932 || b < 0x80) {
      out[written++] = in[i++];
    } else if (IsLeadByte(b)) {
      if (i + 1 < length && IsTrailByte(static_cast<unsigned char>(in[i + 1]))) {
        written += ConvertCharacter(in + i, 2, out + written);
        i += 2;
      } else {
        // A lone lead byte (the 60-byte cut can leave one); the byte after it stands alone.
        written += Replacement(out + written);
        i += 1;
      }
    } else if (IsHalfWidthKatakana(b)) {
      written += ConvertCharacter(in + i, 1, out + written);
      i += 1;
    } else {
      written += Replacement(out + written);
      i += 1;
    }
  }
  return written;
}

long TerminalToCp932(const char* in, size_t length, char* out, size_t capacity) {
  LearnCharset();
  if (charset == Charset::kCp932) {
    if (length > capacity) return -1;
    memcpy(out, in, length);
    return static_cast<long>(length);
  }
  if (from_terminal == reinterpret_cast<iconv_t>(-1)) {
    from_terminal = iconv_open("CP932", codeset);
    if (from_terminal == reinterpret_cast<iconv_t>(-1)) return -1;
  }
  char* source = const_cast<char*>(in);
  size_t source_left = length;
  char* target = out;
  size_t target_left = capacity;
  const size_t result = iconv(from_terminal, &source, &source_left, &target, &target_left);
  const int error = errno;
  iconv(from_terminal, nullptr, nullptr, nullptr, nullptr);
  if (result == static_cast<size_t>(-1)) return error == EINVAL ? -2 : -1;
  return static_cast<long>(target - out);
}
