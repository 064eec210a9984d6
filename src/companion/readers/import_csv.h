// kalvet-import's CSV: kalvet-export's columns (month, day, category, number, year, text) in any
// order, named by the first line, in the character set that --encoding names or the locale's (a
// UTF-8 byte order mark means UTF-8).
#pragma once

#include "companion/readers/import_format.h"

// Reads the CSV text of the input into notes, each problem told with its line in report. Not
// read when the header cannot be read, the input's first bytes name another set than it is read
// in, or its set cannot be read in (said in the end's charset_problem): nothing is left to read
// its records by.
ReadEnd ReadCsvText(const ImportInput& input, IncomingNotes& notes, ImportReport& report);
