/*
 * Checks ordinals in and out of range against one partly filled record.
 */
#include "store/delete.h"

#include <gtest/gtest.h>

namespace {

TEST(FindEntrySlot, NamesTheNthOccupiedSlot) {
  DayRecord record{};
  // Category 9, as in a damaged file, still counts as occupied: ordinal 3 gives slot 5.
  const int categories[] = {0, 1, 0, 0, 2, 9};
  for (int i = 0; i < 6; ++i) record.slots[i].category = static_cast<SlotCategory>(categories[i]);
  const struct {
    int16_t ordinal;
    int slot;
  } cases[] = {{1, 1}, {2, 4}, {3, 5}, {4, -1}, {0, -1}, {-1, -1}, {32767, -1}};
  for (const auto& c : cases) EXPECT_EQ(FindEntrySlot(record, c.ordinal), c.slot) << c.ordinal;
}

}  // namespace
