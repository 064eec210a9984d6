// The services of the companion commands on Windows: standard output whose failures are told,
// standard error (both written to a console as characters), input streams, the break key held while
// a book is written, the local date and the messages in the user's language from the catalogues
// built in.
#include <stdlib.h>
#include <string.h>

#include "platform/builtin_catalogue.h"
#include "platform/charset-win32.h"
#include "platform/charset.h"
#include "platform/companion.h"
#include "platform/error_numbers-win32.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "platform/windows-win32.h"

namespace {

constexpr uint16_t kInvalidHandle = 6;

// What each stream holds of a character that its last write ended inside of; the page of
// standard error is looked up at its first message.
ConsoleCarry output_carry = {CP_UTF8, {}, 0};
ConsoleCarry error_carry = {0, {}, 0};

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

// A console shows characters: the bytes are decoded from their page, piece by piece, and written
// as UTF-16, whatever the console's own code page. NO_ERROR, or the error code of the write that
// failed.
DWORD WriteToConsole(HANDLE console, ConsoleCarry* carry, const char* bytes, int length) {
  static wchar_t wide[kConsoleWideCapacity];
  auto left = static_cast<size_t>(length);
  while (left > 0) {
    const size_t piece = left < kConsolePiece ? left : kConsolePiece;
    const size_t units = DecodeForConsole(carry, bytes, piece, wide);
    for (size_t done = 0; done < units;) {
      DWORD put = 0;
      if (!WriteConsoleW(console, wide + done, static_cast<DWORD>(units - done), &put, nullptr)) {
        return GetLastError();
      }
      if (put == 0) return ERROR_WRITE_FAULT;
      done += put;
    }
    bytes += piece;
    left -= piece;
  }
  return NO_ERROR;
}

}  // namespace

void StartCompanion() {
  // Nothing to do: a file that the run opens never takes the place of a standard handle.
}

void SetOutputCharset(const char* charset) {
  const UINT page = CodePageNamed(charset);
  // A set of no code page is one the command cannot write in: it has stopped before this.
  if (page != 0) output_carry = {page, {}, 0};
}

uint16_t WriteOutput(const char* bytes, int length) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!Usable(output)) return kInvalidHandle;
  const DWORD error = IsConsole(output) ? WriteToConsole(output, &output_carry, bytes, length)
                                        : WriteAll(output, bytes, static_cast<DWORD>(length));
  if (error == NO_ERROR) return 0;
  if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) return kOutputClosed;
  return ErrorNumberFor(error, Transfer::kWrite);
}

void WriteErrorOutput(const char* bytes, int length) {
  const HANDLE error_output = GetStdHandle(STD_ERROR_HANDLE);
  if (!Usable(error_output)) return;
  if (!IsConsole(error_output)) {
    WriteAll(error_output, bytes, static_cast<DWORD>(length));
    return;
  }
  if (error_carry.page == 0) error_carry.page = CodePageNamed(LocaleCharset());
  if (error_carry.page == 0) error_carry.page = GetACP();
  WriteToConsole(error_output, &error_carry, bytes, length);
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

LocalTime LocalTimeOf(int64_t seconds) {
  // FILETIME counts 100-nanosecond steps from 1601-01-01.
  const uint64_t ticks = static_cast<uint64_t>(seconds + 11644473600) * 10000000u;
  const FILETIME moment = {static_cast<DWORD>(ticks & 0xFFFFFFFFu),
                           static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!FileTimeToSystemTime(&moment, &utc)) return {1970, 1, 1, 0, 0, 0};
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

namespace {

// The catalogue of the locale that LC_ALL, LC_MESSAGES or LANG names where one of them is set (as
// under wine, or by a user who sets them), else of the user's language for the interface.
const BuiltInCatalogue* CatalogueOfUser() {
  const char* lc_all = getenv("LC_ALL");
  const char* lc_messages = getenv("LC_MESSAGES");
  const char* lang = getenv("LANG");
  const char* const chosen_by[] = {lc_all, lc_messages, lang};
  for (const char* value : chosen_by) {
    if (value != nullptr && *value != '\0') {
      return ChooseBuiltInCatalogue(lc_all, lc_messages, lang, getenv("LANGUAGE"));
    }
  }
  // The language and its country by their ISO names, "ja_JP" (ASCII).
  const LCID language = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  wchar_t wide[20];
  const int length = GetLocaleInfoW(language, LOCALE_SISO639LANGNAME, wide, 9);
  if (length <= 1) return nullptr;
  wide[length - 1] = L'_';
  if (GetLocaleInfoW(language, LOCALE_SISO3166CTRYNAME, wide + length, 9) <= 1) {
    wide[length - 1] = L'\0';
  }
  char name[sizeof wide / sizeof wide[0]];
  int size = 0;
  for (; wide[size] != L'\0' && wide[size] < 0x80; ++size)
    name[size] = static_cast<char>(wide[size]);
  return BuiltInCatalogueFor(name, size);
}

}  // namespace

const char* Translate(const char* message) {
  // In the ANSI code page, as standard error takes the messages; a language that the page cannot
  // write is shown in English.
  static const BuiltInCatalogue* catalogue = nullptr;
  static bool chosen = false;
  if (!chosen) {
    chosen = true;
    catalogue = CatalogueOfUser();
  }
  if (catalogue == nullptr) return message;
  const char* translated = BuiltInTranslationIn(catalogue, message, LocaleCharset());
  return translated != nullptr ? translated : message;
}

namespace {

// A found name in CP932, as the program names files; false when it has no CP932 form.
bool NarrowName(const wchar_t* wide, char* name, int capacity) {
  BOOL lossy = FALSE;
  const int length =
      WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, -1, name, capacity, nullptr, &lossy);
  return length > 0 && !lossy;
}

bool IsDotName(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

WIN32_FIND_DATAW found;

}  // namespace

uint16_t CompanionOpenError(const char*, uint16_t error_number) {
  // The system tells no loop of links apart from a name that is not there.
  return error_number;
}

uint16_t OpenFolder(const char* name, FolderListing* listing) {
  wchar_t pattern[MAX_PATH + 2];
  const int length = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, name, -1, pattern, MAX_PATH);
  if (length <= 0) return 3;
  pattern[length - 1] = L'\\';
  pattern[length] = L'*';
  pattern[length + 1] = L'\0';
  const HANDLE handle = FindFirstFileW(pattern, &found);
  if (handle == INVALID_HANDLE_VALUE) return ErrorNumberFor(GetLastError(), Transfer::kNone);
  listing->handle = reinterpret_cast<intptr_t>(handle);
  listing->first_pending = true;
  return 0;
}

const char* NextFolderName(FolderListing* listing) {
  const HANDLE handle = reinterpret_cast<HANDLE>(listing->handle);
  for (;;) {
    if (!listing->first_pending && !FindNextFileW(handle, &found)) return nullptr;
    listing->first_pending = false;
    if (IsDotName(found.cFileName)) continue;
    if (!NarrowName(found.cFileName, listing->name, static_cast<int>(sizeof listing->name))) {
      continue;
    }
    listing->name_length = static_cast<int>(strlen(listing->name));
    return listing->name;
  }
}

void CloseFolder(FolderListing* listing) {
  FindClose(reinterpret_cast<HANDLE>(listing->handle));
}

bool IsFolder(const char* name) {
  wchar_t wide[MAX_PATH];
  if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, name, -1, wide, MAX_PATH) <= 0) return false;
  const DWORD attributes = GetFileAttributesW(wide);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows has no flush of a whole volume that an unprivileged run may make: each file is
// flushed itself.
bool FileSystemFlushes() {
  return false;
}

uint16_t FlushFileSystemOf(const char*) {
  return 0;
}

uint16_t OpenFolderForLock(const char*, FileHandle* handle) {
  *handle = -1;
  return 0;
}

uint32_t RunNumber() {
  return static_cast<uint32_t>(GetCurrentProcessId());
}
