// Listing a day: one numbered entry line per occupied slot.
#pragma once

#include <cstdint>

#include "store/day_record.h"

// "A [ 1] 1968. 5. 1:text" and a line end; no letter for a category other than 1 to 3. The text
// is shown as note text: its control bytes never reach the terminal.
void PrintEntryLine(SlotCategory category, int16_t ordinal, int16_t year, uint8_t month,
                    uint8_t day, const char* text, int text_length);

// Every occupied slot of the record, in slot order, numbered from 1, each shown with the month and
// day of the command.
void ListDay(const DayRecord& record, uint8_t month, uint8_t day);
