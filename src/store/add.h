// Adding a note: the first empty slot of the day gets the category, the year and the text.
#pragma once

#include "front/text.h"
#include "store/day_record.h"

// Index (0 to 19) of the first slot whose category is 0, or -1 when the day is full.
int FirstFreeSlot(const DayRecord& record);

// The note text: word 1 from byte 11 (at most 60 bytes), then each further word after one space,
// held in CommandText and never beyond 255 bytes.
void JoinEntryText();

// Stores the first 60 bytes of the text; the slot's text bytes after them keep what they held.
void StoreSlotText(EntrySlot& slot, const Text& text);

// Fills the first empty slot from the command; on a full day closes the file and reports 6.
void AddEntry();
