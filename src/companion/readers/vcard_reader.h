// Reading vCard text (vCard 2.1 as phones and mail programs write it, RFC 2426 for 3.0, RFC 6350
// for 4.0) into notes: each dated field of a contact (BDAY; ANNIVERSARY, X-ANNIVERSARY,
// X-MS-ANNIVERSARY and X-EVOLUTION-ANNIVERSARY; Apple's X-ABDATE with its X-ABLabel) becomes a
// note on its day, the year where the date has one (0 for --MMDD). Its text is the contact's name
// (FN, else the parts of N) and which date it is, "Name (birthday)", "Name (anniversary)" in the
// language of the messages or "Name (label)", the name cut first to fit; a card whose one date is
// its birthday gives the name alone. Quoted-printable values are decoded and each property's
// CHARSET honoured; a line that is not used is passed over, even one without a value. A card with
// no date is counted as kSkipContactNoDate, one with dates but no name as kSkipContactNoName.
// Adds to the caller's IncomingNotes as ReadIcsText does, and allocates nothing.
#pragma once

#include <cstdint>

#include "companion/readers/incoming.h"

void ReadVcardText(const char* text, int64_t length, IncomingNotes& notes);

// True when the text (after any UTF-8 byte order mark and blank lines) begins with BEGIN:VCARD.
bool LooksLikeVcard(const char* text, int64_t length);
