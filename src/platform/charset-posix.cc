#include "platform/charset-posix.h"

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#ifndef KALVET_STATIC
#include <iconv.h>
#endif

#include "platform/charset.h"
#include "platform/charset_names.h"
#include "platform/cp932.h"
#include "platform/cp932_eucjp.h"
#include "platform/cp932_utf8.h"
#include "platform/terminal.h"

namespace {

// UTF-8, CP932 and EUC-JP terminals convert through the built-in tables; any other character set
// through iconv, which a static build has not (its modules would be loaded at run time). A static
// build converts UTF-8 and CP932 alone.
enum class Charset { kUnknown, kUtf8, kCp932, kEucJp, kOther };

#ifdef KALVET_STATIC
constexpr bool kStaticBuild = true;
#else
constexpr bool kStaticBuild = false;
#endif

Charset charset = Charset::kUnknown;
const char* codeset = "UTF-8";
#ifndef KALVET_STATIC
iconv_t to_terminal = reinterpret_cast<iconv_t>(-1);
iconv_t from_terminal = reinterpret_cast<iconv_t>(-1);
#endif

// The locale that decides LC_CTYPE, as setlocale(LC_CTYPE, "") would choose it.
const char* CtypeLocaleName() {
  constexpr const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* variable : kVariables) {
    const char* value = getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// The terminal's character set by its name, as a locale's codeset names it: ASCII counts as
// UTF-8, as modern terminals are.
void LearnCharsetNamed(const char* name) {
  if (*name == '\0' || SameCharsetName(name, "ANSI_X3.4-1968") ||
      SameCharsetName(name, "US-ASCII") || NamesUtf8(name)) {
    charset = Charset::kUtf8;
    codeset = "UTF-8";
  } else if (NamesCp932(name)) {
    charset = Charset::kCp932;
    codeset = "CP932";
  } else if (!kStaticBuild && NamesEucJp(name)) {
    charset = Charset::kEucJp;
    codeset = "EUC-JP";
  } else {
    charset = Charset::kOther;
    codeset = name;
  }
}

// The codeset part of a locale name ("ja_JP.eucJP@mod" gives "eucJP"), or nullptr when it has
// none. The part is kept for the run.
const char* CodesetOfName(const char* locale) {
  static char name[32];
  const char* dot = strchr(locale, '.');
  if (dot == nullptr) return nullptr;
  size_t length = 0;
  for (const char* at = dot + 1; *at != '\0' && *at != '@' && length < sizeof name - 1; ++at) {
    name[length++] = *at;
  }
  if (length == 0) return nullptr;
  name[length] = '\0';
  return name;
}

void LearnCharset() {
  if (charset != Charset::kUnknown) return;
  // Speed: where the locale's name already says a set that the program converts by itself
  // (UTF-8, Shift_JIS, EUC-JP), or names the C locale (which counts as UTF-8), the answer is
  // known without loading the locale, which would cost more than the rest of a run: 35% to 80%
  // of every command that shows a Japanese text or a fixed one.
  const char* locale = CtypeLocaleName();
  if (strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0) {
    charset = Charset::kUtf8;
    return;
  }
  const char* named = CodesetOfName(locale);
  if (named != nullptr) {
    LearnCharsetNamed(named);
    // A static C library loads a locale only where the system's conversion configuration is that
    // of the library it was linked from; the locale's name tells its character set on any system.
    if (charset != Charset::kOther || kStaticBuild) return;
    charset = Charset::kUnknown;
  }
  // Another set is the loaded locale's; where the locale cannot be loaded (it is not installed),
  // its name still says the set.
  if (setlocale(LC_CTYPE, "") == nullptr && named != nullptr) {
    LearnCharsetNamed(named);
    return;
  }
  const char* name = nl_langinfo(CODESET);
  LearnCharsetNamed(name != nullptr ? name : "");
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

// Converts well-formed CP932 characters for a terminal of another set than UTF-8 and CP932, as
// far as it can: how far it went.
Conversion ConvertToTerminal([[maybe_unused]] const char* in, [[maybe_unused]] size_t length,
                             [[maybe_unused]] char* out) {
#ifndef KALVET_STATIC
  const size_t capacity = 3 * length + 3;
  if (to_terminal == reinterpret_cast<iconv_t>(-1)) to_terminal = iconv_open(codeset, "CP932");
  if (to_terminal != reinterpret_cast<iconv_t>(-1)) {
    char* source = const_cast<char*>(in);
    size_t source_left = length;
    char* target = out;
    size_t target_left = capacity;
    const bool whole =
        iconv(to_terminal, &source, &source_left, &target, &target_left) != static_cast<size_t>(-1);
    if (!whole) iconv(to_terminal, nullptr, nullptr, nullptr, nullptr);
    return {whole ? ConvertStop::kDone : ConvertStop::kInvalid, length - source_left,
            capacity - target_left};
  }
#endif
  return {ConvertStop::kInvalid, 0, 0};
}

// A run of well-formed CP932 characters converted in one call; a character that has no form in
// the terminal's set becomes the replacement and the rest of the run goes on.
size_t ConvertRun(const char* in, size_t length, char* out) {
  size_t written = 0;
  while (length > 0) {
    const Conversion done = ConvertToTerminal(in, length, out + written);
    written += done.written;
    if (done.stop == ConvertStop::kDone) break;
    // The conversion stands at the character that failed; the run holds only whole characters.
    const size_t failed = IsCp932LeadByte(static_cast<unsigned char>(in[done.read])) ? 2 : 1;
    written += Replacement(out + written);
    in += done.read + failed;
    length -= done.read + failed;
  }
  return written;
}

}  // namespace

bool TerminalIsCp932() {
  LearnCharset();
  return charset == Charset::kCp932;
}

void RequireConvertibleTerminal() {
#ifdef KALVET_STATIC
  LearnCharset();
  if (charset != Charset::kOther) return;
  ShowOnConsole(kUnconvertedCharsetMessage, sizeof kUnconvertedCharsetMessage - 1, kNoNote);
  const size_t name_length = strlen(codeset) < 64 ? strlen(codeset) : 64;
  // The name comes from the environment: its control bytes are shown replaced, as a note's.
  ShowOnConsole(codeset, static_cast<int>(name_length), {0, static_cast<int>(name_length)});
  constexpr char kEnd[] = ". Use a UTF-8 or Shift_JIS locale.\r\n";
  ShowOnConsole(kEnd, sizeof kEnd - 1, kNoNote);
  RestoreTerminal();
  EndProcess(1);
#endif
}

size_t Cp932ToTerminal(const char* text, size_t start, size_t end, size_t note_start,
                       size_t note_end, char* out) {
  LearnCharset();
  if (charset == Charset::kCp932) {
    MaskNoteControls(text, start, end, note_start, note_end, out);
    return end - start;
  }
  if (charset == Charset::kUtf8)
    return Cp932ToUtf8Terminal(text, start, end, note_start, note_end, out);
  if (!kStaticBuild && charset == Charset::kEucJp)
    return Cp932ToEucJpTerminal(text, start, end, note_start, note_end, out);
  // ASCII is copied; runs of other well-formed characters are converted together; the rest become
  // the replacement one by one.
  size_t written = 0;
  for (size_t i = start; i < end;) {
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
  if (charset == Charset::kUtf8 || (!kStaticBuild && charset == Charset::kEucJp)) {
    const Conversion done = charset == Charset::kUtf8 ? Utf8ToCp932(in, length, out, capacity)
                                                      : EucJpToCp932(in, length, out, capacity);
    if (done.stop == ConvertStop::kDone) return static_cast<long>(done.written);
    return done.stop == ConvertStop::kIncomplete ? -2 : -1;
  }
#ifdef KALVET_STATIC
  return -1;
#else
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
#endif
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

// The conversions of the built-in tables, told from iconv's descriptors (which are addresses) by
// values no address takes.
constexpr Converter kCp932ToUtf8 = -2;
constexpr Converter kUtf8ToCp932 = -3;
constexpr Converter kCp932ToEucJp = -4;
constexpr Converter kEucJpToCp932 = -5;

bool NamesBuiltinCp932(const char* name) {
  return SameCharsetName(name, "CP932") || SameCharsetName(name, "WINDOWS-31J");
}

#ifndef KALVET_STATIC
iconv_t AsIconv(Converter converter) {
  return reinterpret_cast<iconv_t>(converter);
}
#endif

}  // namespace

Converter OpenConverter(const char* to_charset, const char* from_charset) {
  if (NamesUtf8(to_charset) && NamesBuiltinCp932(from_charset)) return kCp932ToUtf8;
  if (NamesBuiltinCp932(to_charset) && NamesUtf8(from_charset)) return kUtf8ToCp932;
  if (!kStaticBuild && NamesEucJp(to_charset) && NamesBuiltinCp932(from_charset)) {
    return kCp932ToEucJp;
  }
  if (!kStaticBuild && NamesBuiltinCp932(to_charset) && NamesEucJp(from_charset)) {
    return kEucJpToCp932;
  }
#ifdef KALVET_STATIC
  // A static build has no other converter: iconv would load its modules at run time.
  return kNoConverter;
#else
  const iconv_t converter = iconv_open(to_charset, from_charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return kNoConverter;
  return reinterpret_cast<Converter>(converter);
#endif
}

Conversion ConvertBytes(Converter converter, const char* in, size_t length, char* out,
                        size_t capacity) {
  if (converter == kCp932ToUtf8) return Cp932ToUtf8(in, length, out, capacity);
  if (converter == kUtf8ToCp932) return Utf8ToCp932(in, length, out, capacity);
#ifdef KALVET_STATIC
  // A static build opens no EUC-JP converter either (it converts UTF-8 and CP932 alone).
  return {ConvertStop::kInvalid, 0, 0};
#else
  if (converter == kCp932ToEucJp) return Cp932ToEucJp(in, length, out, capacity);
  if (converter == kEucJpToCp932) return EucJpToCp932(in, length, out, capacity);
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
#endif
}
