// Reading kalvet-export's JSON (RFC 8259): an array of notes, each an object with month, day,
// category ("A", "B", "C", or the number of any other category byte), number (ignored), year
// and text; members of other names are passed over. Adds to the caller's IncomingNotes as
// ReadIcsText does, and allocates nothing.
#pragma once

#include <cstdint>

#include "companion/readers/incoming.h"

void ReadJsonText(const char* text, int64_t length, IncomingNotes& notes);

// True when the text (after any UTF-8 byte order mark and white space) begins with "[", or with
// "{" (an object, which the reader refuses as JSON that kalvet-export does not write).
bool LooksLikeJson(const char* text, int64_t length);
