// Adding a note: the first empty slot of the day gets the category, the year and the text.
#pragma once

#include <cstdint>

#include "services/text.h"
#include "store/day_record.h"

// Index (0 to 19) of the first slot whose category is 0, or -1 when the day is full.
int FirstFreeSlot(const DayRecord& record);

// Stores the first 60 bytes of the text; the slot's text bytes after them keep what they held.
void StoreSlotText(EntrySlot& slot, const Text& text);

// Fills the first empty slot of the record with the note; false, changing nothing, when the day is
// full.
bool AddNote(DayRecord& record, SlotCategory category, int16_t year, const Text& text);
