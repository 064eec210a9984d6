/*
 * Counts occupied slots in slot order until the ordinal's turn.
 */
#include "store/delete.h"

int FindEntrySlot(const DayRecord& record, int16_t ordinal) {
  if (ordinal < 1) return -1;
  int count = 0;
  for (int i = 0; i < SlotsPerDay; ++i) {
    // An empty slot short-circuits past the increment.
    if (record.slots[i].category != kEmptySlot && ++count == ordinal) return i;
  }
  return -1;
}
