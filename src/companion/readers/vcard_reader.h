// Reading vCard text (RFC 2426 for 3.0, RFC 6350 for 4.0) into notes: each contact's birthday
// (BDAY) and anniversary (ANNIVERSARY, or X-ANNIVERSARY of 3.0) becomes a note on its day, the
// contact's name (FN, else the parts of N) its text, the year where the date has one (0 for
// --MMDD). A card with neither is counted as kSkipContactNoDate. Adds to the caller's
// IncomingNotes as ReadIcsText does, and allocates nothing.
#pragma once

#include <cstdint>

#include "companion/readers/incoming.h"

void ReadVcardText(const char* text, int64_t length, IncomingNotes& notes);

// True when the text (after any UTF-8 byte order mark and blank lines) begins with BEGIN:VCARD.
bool LooksLikeVcard(const char* text, int64_t length);
