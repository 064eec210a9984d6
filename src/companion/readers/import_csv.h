// kalvet-import's CSV: kalvet-export's columns (month, day, category, number, year, text) in any
// order, named by the first line, in the character set that --encoding names or the locale's (a
// UTF-8 byte order mark means UTF-8).
#pragma once

#include <cstdint>

#include "companion/readers/incoming.h"

// Reads the CSV text of the input where into notes, each problem told with its line
// (import_report.h). A header that cannot be read ends the run, nothing imported.
void ReadCsvText(const char* where, const char* text, int64_t length, const char* named_encoding,
                 IncomingNotes& notes);

// Ends the run: nothing was imported.
[[noreturn]] void NothingImported();
