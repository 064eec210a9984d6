// The services of the companion commands on Windows: standard output whose failures are told,
// standard error (both written to a console as characters), input streams, the break key held while
// a book is written, the local date and messages as they are written (a Windows build carries no
// catalogues).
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

const char* Translate(const char* message) {
  return message;
}
