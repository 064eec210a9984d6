#include "platform/charset-posix.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "platform/charset.h"
#include "platform/charset_names.h"
#include "platform/cp932.h"

namespace {

enum class Charset { kUnknown, kUtf8, kCp932, kOther };

Charset charset = Charset::kUnknown;
const char* codeset = "UTF-8";
iconv_t to_terminal = reinterpret_cast<iconv_t>(-1);
iconv_t from_terminal = reinterpret_cast<iconv_t>(-1);

// The codeset part of a locale name ("ja_JP.UTF-8@mod" gives "UTF-8"), compared with a name.
bool CodesetIs(const char* locale, const char* codeset_name) {
  const char* dot = strchr(locale, '.');
  if (dot == nullptr) return false;
  const char* rest = AfterCharsetPrefix(dot + 1, codeset_name);
  return rest != nullptr && (*rest == '\0' || *rest == '@');
}

// The locale that decides LC_CTYPE, as setlocale(LC_CTYPE, "") would choose it.
const char* CtypeLocaleName() {
  constexpr const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* variable : kVariables) {
    const char* value = getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

void LearnCharset() {
  if (charset != Charset::kUnknown) return;
  // Loading a locale costs more than the rest of a run. Where its name already says UTF-8, or
  // names the C locale (which counts as UTF-8), the answer is known without it.
  const char* locale = CtypeLocaleName();
  if (strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0 || CodesetIs(locale, "UTF-8") ||
      CodesetIs(locale, "utf8")) {
    charset = Charset::kUtf8;
    return;
  }
  setlocale(LC_CTYPE, "");
  const char* name = nl_langinfo(CODESET);
  if (name == nullptr || *name == '\0' || SameCharsetName(name, "ANSI_X3.4-1968") ||
      SameCharsetName(name, "US-ASCII") || NamesUtf8(name)) {
    charset = Charset::kUtf8;
    codeset = "UTF-8";
  } else if (NamesCp932(name)) {
    charset = Charset::kCp932;
    codeset = "CP932";
  } else {
    charset = Charset::kOther;
    codeset = name;
  }
}

// What an undecodable byte, or a control byte of a note, is shown as.
size_t Replacement(char* out) {
  if (charset == Charset::kUtf8) {
    memcpy(out, "\xEF\xBF\xBD", 3);
    return 3;
  }
  *out = '?';
  return 1;
}

bool OpenToTerminal() {
  if (to_terminal == reinterpret_cast<iconv_t>(-1)) to_terminal = iconv_open(codeset, "CP932");
  return to_terminal != reinterpret_cast<iconv_t>(-1);
}

// A run of well-formed CP932 characters through iconv in one call; a character that has no form
// in the terminal's set becomes the replacement and the rest of the run goes on.
size_t ConvertRun(const char* in, size_t length, char* out) {
  size_t written = 0;
  while (length > 0) {
    char* source = const_cast<char*>(in);
    size_t source_left = length;
    char* target = out + written;
    size_t target_left = 3 * length + 3;
    const bool whole = OpenToTerminal() && iconv(to_terminal, &source, &source_left, &target,
                                                 &target_left) != static_cast<size_t>(-1);
    written = static_cast<size_t>(target - out);
    if (whole) break;
    if (to_terminal != reinterpret_cast<iconv_t>(-1)) {
      iconv(to_terminal, nullptr, nullptr, nullptr, nullptr);
    }
    // source stands at the character that failed; the run holds only whole characters.
    const size_t done = static_cast<size_t>(source - in);
    const size_t failed = IsCp932LeadByte(static_cast<unsigned char>(in[done])) ? 2 : 1;
    written += Replacement(out + written);
    in += done + failed;
    length -= done + failed;
  }
  return written;
}

}  // namespace

bool TerminalIsCp932() {
  LearnCharset();
  return charset == Charset::kCp932;
}

size_t Cp932ToTerminal(const char* text, size_t start, size_t end, size_t note_start,
                       size_t note_end, char* out) {
  LearnCharset();
  if (charset == Charset::kCp932) {
    MaskNoteControls(text, start, end, note_start, note_end, out);
    return end - start;
  }
  // ASCII is copied; runs of other well-formed characters go to iconv together; the rest become
  // the replacement one by one.
  size_t written = 0;
  for (size_t i = start; i < end;) {
    // Printable ASCII, the most of any text, is copied with one test a byte.
    if (static_cast<unsigned char>(text[i] - 0x20) < 0x5F) {
      out[written++] = text[i++];
      continue;
    }
    const Cp932Piece piece = NextCp932Piece(text, i, end, note_start, note_end);
    if (piece.kind == Cp932PieceKind::kRun) {
      written += ConvertRun(text + i, piece.length, out + written);
    } else if (piece.kind == Cp932PieceKind::kAscii) {
      out[written++] = text[i];
    } else {
      written += Replacement(out + written);
    }
    i += piece.length;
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

// ---- Character sets by name, for the companion commands

const char* LocaleCharset() {
  LearnCharset();
  return codeset;
}

const char* FileCharset() {
  return LocaleCharset();
}

namespace {

iconv_t AsIconv(Converter converter) {
  return reinterpret_cast<iconv_t>(converter);
}

}  // namespace

Converter OpenConverter(const char* to_charset, const char* from_charset) {
  const iconv_t converter = iconv_open(to_charset, from_charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return kNoConverter;
  return reinterpret_cast<Converter>(converter);
}

Conversion ConvertBytes(Converter converter, const char* in, size_t length, char* out,
                        size_t capacity) {
  const iconv_t cd = AsIconv(converter);
  char* source = const_cast<char*>(in);
  size_t source_left = length;
  char* target = out;
  size_t target_left = capacity;
  ConvertStop stop = ConvertStop::kDone;
  if (iconv(cd, &source, &source_left, &target, &target_left) == static_cast<size_t>(-1)) {
    stop = errno == EILSEQ   ? ConvertStop::kInvalid
           : errno == EINVAL ? ConvertStop::kIncomplete
                             : ConvertStop::kFull;
  }
  // Back to the initial shift state, in the output too, so that what follows starts there.
  if (iconv(cd, nullptr, nullptr, &target, &target_left) == static_cast<size_t>(-1)) {
    stop = ConvertStop::kFull;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return {stop, length - source_left, capacity - target_left};
}
