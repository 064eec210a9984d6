// The program's fixed texts and the one way a usage or error report leaves the program.
#pragma once

#include <cstdint>

// 1 the usage screen; 2 to 7 the user's errors; 8 a command word that cannot be converted.
using ReportCode = int16_t;

// "KALVET Ver1.00" and the credit: 32 bytes, a line end, then an empty line.
void Banner();

// Writes the report's text and the bell and ends the run: status 0 for the usage screen, 1 for
// every report of a command that was not carried out. Closes nothing.
[[noreturn]] void ReportAndExit(ReportCode code);
