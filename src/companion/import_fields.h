// The values of the fields of a note that kalvet-import reads from CSV, from their CP932 bytes:
// the category, the month and the day, and the year.
#pragma once

#include <cstdint>

#include "companion/csv.h"
#include "store/day_record.h"

// A, B or C in either case, or the number of any other category byte, 1 to 255 (a backup of a
// damaged book holds them); kEmptySlot for anything else.
SlotCategory CategoryOf(const CsvField& field);

// A month or a day, read as kalvet reads a number of its command line (leading spaces, a sign,
// decimal digits, or "$" and hexadecimal ones); 0 for anything else.
int32_t NumberOf(const CsvField& field);

// A year: digits, ASCII or full-width, after an optional sign (+, -, or a full-width one), with
// spaces around them or none; an empty field (or spaces) is the year 0. False for anything else.
bool ParseYear(const CsvField& field, int32_t* year);
