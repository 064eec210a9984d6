// kalvet-import's CSV: kalvet-export's columns (month, day, category, number, year, text) in any
// order, named by the first line, in the character set that --encoding names or the locale's (a
// UTF-8 byte order mark means UTF-8).
#pragma once

#include "companion/readers/import_format.h"

// Reads the CSV text of the input into notes, each problem told with its line in report. False
// when the header cannot be read (or the input's first bytes name another set than it is read
// in), which leaves nothing to read its records by.
bool ReadCsvText(const ImportInput& input, IncomingNotes& notes, ImportReport& report);
