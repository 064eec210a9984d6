// The end of a run: the I/O check after every file operation and statement, the I/O failure
// report, the break rule and the exit.
#pragma once

#include <cstdint>

// Where a check stands in the program, shown as the second group of the runtime error location.
// Each layer names its own places: 01xx the reports, 02xx the day book store, 03xx the companion
// commands.
using CheckPlace = uint16_t;

// How a run ends on a failed file operation: the error number told, the process ended. The
// caller of every checked operation passes its own, with what it needs to tell it (a companion
// command's: the name of the file, which its message names); kalvet's is kRuntimeErrorEnding.
// end does not return.
struct IoFailureEnding {
  void (*end)(const void* context, uint16_t error_number, CheckPlace place);
  const void* context;
};

// kalvet's ending: the I/O failure report, "Runtime error NNN at 0000:XXXX." on standard output,
// and the error number's low byte as exit status.
[[noreturn]] void ReportRuntimeError(const void* context, uint16_t error_number, CheckPlace place);
constexpr IoFailureEnding kRuntimeErrorEnding = {ReportRuntimeError, nullptr};

// Returns when the error number of the operation just done is 0; otherwise ends the run with the
// ending given, the terminal restored and the console closed first (a pending break wins).
void CheckIo(uint16_t error_number, CheckPlace place, IoFailureEnding ending = kRuntimeErrorEnding);

// Ends the run: the terminal restored, the console closed (a pending break wins), exit.
[[noreturn]] void EndRun(int status);

// The break rule: the break flag lowered, the keys typed ahead dropped, "^C" on the console and
// exit status 255, whatever ending was under way.
[[noreturn]] void ApplyBreakRule();
