// The data file on Windows: how the system's error codes become the original machine's error
// numbers, apart from the file operations so that the mapping can be tested as a table.
#pragma once

#include <stdint.h>

#include "platform/error_numbers.h"
#include "platform/windows-win32.h"

// The error number of a GetLastError code: 2 to 6 as they are; the drive-level codes 19 to 31,
// which are the original machine's critical-error codes from 19 up, as 150 and that code (150
// write-protected, 152 not ready, 160 write fault, 161 read fault, 162 general failure); the end
// of the file 100; a full disk 101; the nearest of these for the rest, else 162.
uint16_t ErrorNumberFor(DWORD error, Transfer transfer);
