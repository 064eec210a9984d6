#include "store/add.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Stored(const std::string& text) {
  EntrySlot slot{};
  Text joined{};
  AppendToText(joined, text.data(), static_cast<int>(text.size()));
  StoreSlotText(slot, joined);
  return std::string(slot.text, slot.text_length);
}

TEST(StoreSlotText, KeepsTheFirst60Bytes) {
  const std::string fifty_nine(59, 'a');
  EXPECT_EQ(Stored("Birthday"), "Birthday");
  EXPECT_EQ(Stored(""), "");
  EXPECT_EQ(Stored(std::string(70, 'x')), std::string(60, 'x'));
  // The cut counts bytes: a lone lead byte of a double-byte character stays.
  EXPECT_EQ(Stored(fifty_nine + "\x95\xB6"), fifty_nine + "\x95");
}

TEST(StoreSlotText, ShorterTextKeepsTheStaleBytesAfterIt) {
  EntrySlot slot{};
  slot.text_length = 60;
  std::string(60, 'o').copy(slot.text, 60);
  Text text{};
  AppendToText(text, "new", 3);
  StoreSlotText(slot, text);
  EXPECT_EQ(slot.text_length, 3);
  EXPECT_EQ(std::string(slot.text, 60), "new" + std::string(57, 'o'));
}

TEST(FirstFreeSlot, OnlyCategoryZeroIsFree) {
  DayRecord record{};
  EXPECT_EQ(FirstFreeSlot(record), 0);
  for (EntrySlot& slot : record.slots) slot.category = 1;
  EXPECT_EQ(FirstFreeSlot(record), -1);
  record.slots[19].category = 0;
  EXPECT_EQ(FirstFreeSlot(record), 19);
  record.slots[19].category = 200;  // any non-zero value is occupied
  EXPECT_EQ(FirstFreeSlot(record), -1);
}

}  // namespace
