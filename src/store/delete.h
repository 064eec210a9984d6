// Deleting a note: finding the slot that the delete's ordinal names.
#pragma once

#include <cstdint>

#include "store/day_record.h"

// Index (0 to 19) of the slot of the ordinal-th occupied slot in slot order, or -1 when the
// ordinal is below 1 or above the number of occupied slots.
int FindEntrySlot(const DayRecord& record, int16_t ordinal);
