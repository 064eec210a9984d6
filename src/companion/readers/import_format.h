// The formats kalvet-import reads, each a row that its reader's file defines: its name, how its
// content is known, and its reader. A new format is one row and one reader file.
#pragma once

#include <cstdint>

#include "companion/base/options.h"
#include "companion/readers/import_report.h"
#include "companion/readers/incoming.h"

// One input as a reader is handed it.
struct ImportInput {
  const char* where;  // its name, for the messages
  const char* text;
  int64_t length;
  const char* encoding;  // --encoding's set, or null for the locale's; the formats of UTF-8 only
                         // pass it over
};

// How a reading ended.
struct ReadEnd {
  // False when a fault leaves nothing to read the rest of the input by, which ends the run with
  // nothing imported.
  bool read;
  // Not kNone when the input's character set, charset, cannot be read in: the run ends as for a
  // set that --encoding names.
  CharsetProblem charset_problem;
  const char* charset;
};

struct ImportFormat {
  const char* name;
  // True when the text is of the format, told by its first bytes; null for the format that any
  // other text is taken to be.
  bool (*knows)(const char* text, int64_t length);
  // Adds the input's notes, skips and problems to notes; what only the reader can tell goes to
  // report. The run decides how it ends when the reading could not go through.
  ReadEnd (*read)(const ImportInput& input, IncomingNotes& notes, ImportReport& report);
};

// In the order they are tried: CSV, which any other text is taken to be, last.
extern const ImportFormat kIcsImport;
extern const ImportFormat kVcardImport;
extern const ImportFormat kJsonImport;
extern const ImportFormat kCsvImport;
