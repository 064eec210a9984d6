// The services of the companion commands on Windows: standard output whose failures are told,
// standard error, input streams, the break key held while a book is written, the local date,
// messages as they are written (a Windows build carries no catalogues), and conversions between
// the character sets that Windows names by their code pages.
#include <string.h>

#include "platform/charset-win32.h"
#include "platform/charset_names.h"
#include "platform/file-win32.h"
#include "platform/platform.h"
#include "platform/windows-win32.h"

namespace {

constexpr uint16_t kInvalidHandle = 6;

// The code page of a character set's name: UTF-8, a name of Shift_JIS, or CPnnn, WINDOWS-nnn or
// nnn; 0 for any other.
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

void StartTool() {
  // Nothing to do: a file that the run opens never takes the place of a standard handle.
}

uint16_t WriteOutput(const char* bytes, int length) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!Usable(output)) return kInvalidHandle;
  const DWORD error = WriteAll(output, bytes, static_cast<DWORD>(length));
  if (error == NO_ERROR) return 0;
  if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) return kOutputClosed;
  return ErrorNumberFor(error, Transfer::kWrite);
}

void WriteErrorOutput(const char* bytes, int length) {
  const HANDLE error_output = GetStdHandle(STD_ERROR_HANDLE);
  if (Usable(error_output)) WriteAll(error_output, bytes, static_cast<DWORD>(length));
}

uint16_t ReadSomeBytes(FileHandle handle, void* buffer, int capacity, int* got) {
  const HANDLE input =
      handle == kStandardInput ? GetStdHandle(STD_INPUT_HANDLE) : reinterpret_cast<HANDLE>(handle);
  *got = 0;
  if (!Usable(input)) return 0;  // no input at all reads as an empty one
  DWORD read = 0;
  if (!::ReadFile(input, buffer, static_cast<DWORD>(capacity), &read, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return ErrorNumberFor(error, Transfer::kRead);
  }
  *got = static_cast<int>(read);
  return 0;
}

void HoldInterrupts() {
  // Ctrl-C and Ctrl-Break are ignored from here on; closing the console waits for the run's
  // writes, as it does for kalvet's own.
  SetConsoleCtrlHandler(nullptr, TRUE);
  HoldEndingSignals();
}

CivilDate LocalToday() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

const char* Translate(const char* message) {
  return message;
}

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
  if (to == 0 || from == 0 ||
      converter_count == static_cast<int>(sizeof converters / sizeof converters[0])) {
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
