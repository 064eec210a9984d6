#include "services/run_end.h"

#include "platform/terminal.h"
#include "services/console.h"
#include "services/numbers.h"

namespace {

constexpr int kBreakStatus = 255;

// The one way a break leaves the run; the terminal is restored and the console closed already.
[[noreturn]] void EndWithBreak() {
  LowerBreak();
  FlushKeyboard();
  ShowOnConsole("^C\r\n", 4, kNoNote);
  EndProcess(kBreakStatus);
}

// The terminal restored and the console closed, then the break rule, the I/O failure's ending
// where there is one, or the exit.
[[noreturn]] void FinishRun(int status, uint16_t error_number, IoFailureEnding io_failure_ending,
                            CheckPlace place) {
  RestoreTerminal();
  CloseConsole();
  if (BreakRaised()) EndWithBreak();
  if (io_failure_ending.end != nullptr) {
    io_failure_ending.end(io_failure_ending.context, error_number, place);
  }
  EndProcess(status);
}

}  // namespace

// "Runtime error NNN at 0000:XXXX." and CR LF, and the error number's low byte as the status.
void ReportRuntimeError(const void*, uint16_t error_number, CheckPlace place) {
  char line[] = "Runtime error 000 at 0000:0000.\r\n";
  const unsigned number = error_number;
  PutFixedDigits(line + 14, static_cast<int>(number % 1000), 3);
  for (int i = 0; i < 4; ++i) line[26 + i] = kUpperHexDigits[(place >> (12 - 4 * i)) & 0xF];
  WriteStandardOutput(line, static_cast<int>(sizeof line) - 1);
  EndProcess(error_number & 0xFF);
}

void CheckIo(uint16_t error_number, CheckPlace place, IoFailureEnding ending) {
  if (error_number == 0) return;
  FinishRun(error_number & 0xFF, error_number, ending, place);
}

void EndRun(int status) {
  FinishRun(status, 0, {nullptr, nullptr}, 0);
}

void ApplyBreakRule() {
  RestoreTerminal();
  CloseConsole();
  EndWithBreak();
}
