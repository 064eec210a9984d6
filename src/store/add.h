// Adding a note: the first empty slot of the day gets the category, the year and the text.
#pragma once

#include <cstdint>

#include "services/text.h"
#include "store/day_record.h"

// Index (from to 19) of the first slot at or after from whose category is 0, or -1 when there is
// none.
int FirstFreeSlot(const DayRecord& record, int from = 0);

// Stores the first 60 bytes of the text; the slot's text bytes after them keep what they held.
void StoreSlotText(EntrySlot& slot, const Text& text);

// Fills the first empty slot of the record with the note; false, changing nothing, when the day is
// full.
bool AddNote(DayRecord& record, SlotCategory category, int16_t year, const Text& text);

// The same for a note held as a slot (its category, year and first SlotTextLength bytes of text),
// into the first empty slot at or after from; returns that slot, or -1, changing nothing, when
// there is none. A caller that adds several notes to a day passes the slot after the one it filled
// last: no slot before it is empty, and regrouping moves none there, since it puts every occupied
// slot first.
int AddSlotNote(DayRecord& record, int from, const EntrySlot& note);
