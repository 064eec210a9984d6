#include "store/regroup.h"

namespace {

// The order of the groups: A, B, C, any other occupied value, empty.
constexpr int kGroups = 5;
int GroupOf(SlotCategory category) {
  if (category >= 1 && category <= 3) return category - 1;
  return category == kEmptySlot ? 4 : 3;
}

}  // namespace

void RegroupSlots(DayRecord& record) {
  // Each slot's group and the size of each group, in one pass that also tells whether the groups
  // are in order already, as every change leaves them. Speed: such a record stays as it is, without
  // the copy and the moves.
  int group_of[SlotsPerDay];
  int next[kGroups] = {};
  int previous = 0;
  bool grouped = true;
  for (int i = 0; i < SlotsPerDay; ++i) {
    const int group = GroupOf(record.slots[i].category);
    group_of[i] = group;
    ++next[group];
    grouped = grouped && group >= previous;
    previous = group;
  }
  if (grouped) return;
  // Then where each group begins, and every slot straight to its place, in its former order
  // within its group.
  int start = 0;
  for (int& place : next) {
    const int size = place;
    place = start;
    start += size;
  }
  const DayRecord before = record;
  for (int i = 0; i < SlotsPerDay; ++i) record.slots[next[group_of[i]]++] = before.slots[i];
}
