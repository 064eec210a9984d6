#include "store/regroup.h"

#include "store/day_book_file.h"

namespace {

// The order of the groups: A, B, C, any other occupied value, empty.
int GroupOf(SlotCategory category) {
  if (category >= 1 && category <= 3) return category - 1;
  return category == kEmptySlot ? 4 : 3;
}

}  // namespace

void RegroupRecord(DayRecord& record) {
  // A record whose groups are already in order, as every change leaves it, stays as it is.
  int previous = 0;
  bool grouped = true;
  for (const EntrySlot& slot : record.slots) {
    const int group = GroupOf(slot.category);
    grouped = grouped && group >= previous;
    previous = group;
  }
  if (grouped) return;
  const DayRecord before = record;
  int next = 0;
  for (int group = 0; group <= 4; ++group) {
    for (const EntrySlot& slot : before.slots) {
      if (GroupOf(slot.category) == group) record.slots[next++] = slot;
    }
  }
}

void RegroupSlots() {
  RegroupRecord(TheDayRecord);
}
