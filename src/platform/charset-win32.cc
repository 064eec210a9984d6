#include "platform/charset-win32.h"

#include <string.h>

#include "platform/charset.h"
#include "platform/charset_names.h"
#include "platform/cp932.h"
#include "platform/windows-win32.h"

namespace {

constexpr UINT kCp932 = 932;
constexpr wchar_t kReplacement = 0xFFFD;

// One well-formed CP932 character (one or two bytes); U+FFFD when the system maps it to nothing.
wchar_t DecodeCharacter(const char* in, int length) {
  wchar_t character;
  if (MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, in, length, &character, 1) != 1) {
    return kReplacement;
  }
  return character;
}

// A run of well-formed characters in one call; when one of them is unmapped, character by
// character, so that only that one becomes U+FFFD.
size_t DecodeRun(const char* in, size_t length, wchar_t* out) {
  const int whole = MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, in, static_cast<int>(length),
                                        out, static_cast<int>(length));
  if (whole > 0) return static_cast<size_t>(whole);
  size_t written = 0;
  for (size_t i = 0; i < length;) {
    const size_t size = IsCp932LeadByte(static_cast<unsigned char>(in[i])) ? 2 : 1;
    out[written++] = DecodeCharacter(in + i, static_cast<int>(size));
    i += size;
  }
  return written;
}

}  // namespace

size_t Cp932ToWide(const char* text, size_t start, size_t end, size_t note_start, size_t note_end,
                   wchar_t* out) {
  // ASCII is the same in CP932 and UTF-16, CR, LF and the bell included.
  size_t written = 0;
  for (size_t i = start; i < end;) {
    const Cp932Piece piece = NextCp932Piece(text, i, end, note_start, note_end);
    if (piece.kind == Cp932PieceKind::kRun) {
      written += DecodeRun(text + i, piece.length, out + written);
    } else if (piece.kind == Cp932PieceKind::kAscii) {
      out[written++] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    } else {
      out[written++] = kReplacement;
    }
    i += piece.length;
  }
  return written;
}

long WideToCodePage(UINT page, const wchar_t* in, size_t length, char* out, size_t capacity) {
  if (length == 0) return 0;
  // UTF-8 has a form for every character; Windows refuses the flag and the question whether the
  // default character was used for it.
  const bool utf8 = page == CP_UTF8;
  BOOL used_default = FALSE;
  const int written =
      WideCharToMultiByte(page, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, in, static_cast<int>(length), out,
                          static_cast<int>(capacity), nullptr, utf8 ? nullptr : &used_default);
  if (written <= 0 || used_default) return -1;
  return written;
}

long WideToCp932(const wchar_t* in, size_t length, char* out, size_t capacity) {
  return WideToCodePage(kCp932, in, length, out, capacity);
}

// ---- Character sets by name, for the companion commands

UINT CodePageNamed(const char* name) {
  if (NamesUtf8(name)) return CP_UTF8;
  if (NamesCp932(name)) return 932;
  const char* digits = AfterCharsetPrefix(name, "CP");
  if (digits == nullptr) digits = AfterCharsetPrefix(name, "WINDOWS-");
  if (digits == nullptr) digits = name;
  UINT page = 0;
  for (; *digits >= '0' && *digits <= '9' && page < 100000; ++digits) {
    page = page * 10 + static_cast<UINT>(*digits - '0');
  }
  if (*digits != '\0' || page == 0 || !IsValidCodePage(page)) return 0;
  return page;
}

namespace {

// The conversions opened, by their index.
struct CodePages {
  UINT to;
  UINT from;
};
CodePages converters[8];
int converter_count = 0;

// How many bytes the character that starts the text takes in the code page; 0 when the text ends
// before the character does.
size_t CharacterLength(UINT page, const char* in, size_t length) {
  const auto b = static_cast<unsigned char>(in[0]);
  size_t size = 1;
  if (page == CP_UTF8) {
    size = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  } else if (IsDBCSLeadByteEx(page, b)) {
    size = 2;
  }
  return size <= length ? size : 0;
}

}  // namespace

const char* LocaleCharset() {
  const UINT page = GetACP();
  if (page == CP_UTF8) return "UTF-8";
  if (page == 932) return "CP932";
  // "CP" and the page's number, written from its last digit back.
  static char name[16];
  char* at = name + sizeof name - 1;
  for (UINT rest = page; rest > 0; rest /= 10) *--at = static_cast<char>('0' + rest % 10);
  *--at = 'P';
  *--at = 'C';
  return at;
}

const char* FileCharset() {
  // Not the ANSI code page: a csv file written on another system, or by a spreadsheet as
  // "CSV UTF-8", is read as it is.
  return "UTF-8";
}

Converter OpenConverter(const char* to_charset, const char* from_charset) {
  const UINT to = CodePageNamed(to_charset);
  const UINT from = CodePageNamed(from_charset);
  if (to == 0 || from == 0) return kNoConverter;
  // A conversion keeps no state between calls: a pair opened before is the same conversion, and
  // a run that opens one for each of its files never runs out of them.
  for (int k = 0; k < converter_count; ++k) {
    if (converters[k].to == to && converters[k].from == from) return k;
  }
  if (converter_count == static_cast<int>(sizeof converters / sizeof converters[0])) {
    return kNoConverter;
  }
  converters[converter_count] = {to, from};
  return converter_count++;
}

// Character by character through UTF-16, so that a conversion stops exactly where the text does:
// at a character of the source with no form in the target (no best-fit guesses), at one cut short,
// or where the output is full.
Conversion ConvertBytes(Converter converter, const char* in, size_t length, char* out,
                        size_t capacity) {
  const CodePages pages = converters[converter];
  size_t read = 0;
  size_t written = 0;
  while (read < length) {
    const auto b = static_cast<unsigned char>(in[read]);
    if (b < 0x80) {
      // ASCII is the same in every code page that these commands convert.
      if (written == capacity) return {ConvertStop::kFull, read, written};
      out[written++] = in[read++];
      continue;
    }
    const size_t size = CharacterLength(pages.from, in + read, length - read);
    if (size == 0) return {ConvertStop::kIncomplete, read, written};
    wchar_t wide[2];
    const int units = MultiByteToWideChar(pages.from, MB_ERR_INVALID_CHARS, in + read,
                                          static_cast<int>(size), wide, 2);
    if (units <= 0) return {ConvertStop::kInvalid, read, written};
    char bytes[8];
    const long count =
        WideToCodePage(pages.to, wide, static_cast<size_t>(units), bytes, sizeof bytes);
    if (count < 0) return {ConvertStop::kInvalid, read, written};
    if (written + static_cast<size_t>(count) > capacity) {
      return {ConvertStop::kFull, read, written};
    }
    memcpy(out + written, bytes, static_cast<size_t>(count));
    written += static_cast<size_t>(count);
    read += size;
  }
  return {ConvertStop::kDone, read, written};
}

namespace {

// Where the text ends before a character that it holds only the first bytes of.
size_t WholeCharactersEnd(UINT page, const char* in, size_t length) {
  if (page == CP_UTF8) {
    // UTF-8 finds its own boundaries: the last lead byte, if it needs more bytes than follow it.
    for (size_t back = 1; back <= 3 && back <= length; ++back) {
      const auto b = static_cast<unsigned char>(in[length - back]);
      if ((b & 0xC0) == 0x80) continue;
      const size_t size = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
      return size > back ? length - back : length;
    }
    return length;
  }
  // A trail byte can look like a lead byte: the pairs are counted from the start.
  size_t at = 0;
  while (at < length) {
    const size_t size = IsDBCSLeadByteEx(page, static_cast<BYTE>(in[at])) ? 2 : 1;
    if (at + size > length) return at;
    at += size;
  }
  return length;
}

}  // namespace

size_t DecodeForConsole(ConsoleCarry* carry, const char* in, size_t length, wchar_t* out) {
  char joined[sizeof carry->held + kConsolePiece];
  memcpy(joined, carry->held, carry->held_length);
  memcpy(joined + carry->held_length, in, length);
  const size_t total = carry->held_length + length;
  const size_t whole = WholeCharactersEnd(carry->page, joined, total);
  carry->held_length = total - whole;
  memcpy(carry->held, joined + whole, carry->held_length);
  if (whole == 0) return 0;
  const int units = MultiByteToWideChar(carry->page, 0, joined, static_cast<int>(whole), out,
                                        static_cast<int>(kConsoleWideCapacity));
  return units > 0 ? static_cast<size_t>(units) : 0;
}
