// The end of a run: the I/O check after every file operation and statement, the I/O failure
// report, the break rule and the exit.
#pragma once

#include <cstdint>

// Where a check stands in the program, shown as the second group of the runtime error location.
// Each layer names its own places: 01xx the reports, 02xx the day book store, 03xx the companion
// commands.
using CheckPlace = uint16_t;

// Error number of the last failing file operation; 0 when none is pending.
extern uint16_t ErrorNumber;

// Returns when no file failure is pending; otherwise ends the run with the I/O failure ending,
// the terminal restored and the console closed first (a pending break wins).
void CheckIo(CheckPlace place);

// How a run ends on a failed file operation: by default with the I/O failure report, "Runtime
// error NNN at 0000:XXXX." on standard output and the error number as exit status. A companion
// command sets an ending of its own, which tells the error number its way and ends the process.
using IoFailureEnding = void (*)(uint16_t error_number, CheckPlace place);
void EndIoFailuresWith(IoFailureEnding ending);

// Ends the run: the terminal restored, the console closed (a pending break wins), exit.
[[noreturn]] void EndRun(int status);

// The break rule: the break flag lowered, the keys typed ahead dropped, "^C" on the console and
// exit status 255, whatever ending was under way.
[[noreturn]] void ApplyBreakRule();
