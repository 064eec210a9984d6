// The services of the companion commands on Windows: standard output whose failures are told,
// standard error, input streams, the break key held while a book is written, the local date
// and messages as they are written (a Windows build carries no catalogues).
#include "platform/companion.h"
#include "platform/error_numbers-win32.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "platform/windows-win32.h"

namespace {

constexpr uint16_t kInvalidHandle = 6;

}  // namespace

void StartCompanion() {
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
