#include "store/regroup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/delete.h"

namespace {

// A record whose slots have these categories; each slot's year tells it apart.
DayRecord Record(const std::vector<int>& categories) {
  DayRecord record{};
  for (int i = 0; i < SlotsPerDay; ++i) {
    EntrySlot& slot = record.slots[i];
    slot.category =
        static_cast<SlotCategory>(i < static_cast<int>(categories.size()) ? categories[i] : 0);
    SetSlotYear(slot, static_cast<int16_t>(1000 + i));
    slot.text_length = 1;
    std::memset(slot.text, 'a' + i, MaxTextLength);
  }
  return record;
}

// "category:slot" for each slot, the slot being where it stood before.
std::string Layout(const DayRecord& record) {
  std::string layout;
  for (const EntrySlot& slot : record.slots) {
    layout += std::to_string(slot.category) + ":" + std::to_string(SlotYear(slot) - 1000) + " ";
  }
  return layout;
}

TEST(RegroupSlots, GroupsStablyAndMovesWholeSlots) {
  DayRecord record = Record({2, 0, 1, 3, 1});
  RegroupRecord(record);
  EXPECT_EQ(Layout(record),
            "1:2 1:4 2:0 3:3 0:1 0:5 0:6 0:7 0:8 0:9 0:10 0:11 0:12 0:13 0:14 0:15 0:16 0:17 "
            "0:18 0:19 ");
  // The stale text travels with its slot.
  EXPECT_EQ(record.slots[4].text[59], 'a' + 1);
}

TEST(RegroupSlots, DamagedCategoriesGoAfterCAndBeforeTheEmptySlots) {
  DayRecord record = Record({9, 3, 0, 4, 1, 255, 2});
  RegroupRecord(record);
  EXPECT_EQ(Layout(record).substr(0, 37), "1:4 2:6 3:1 9:0 4:3 255:5 0:2 0:7 0:8");
}

TEST(RegroupSlots, GroupedRecordsComeOutUnchanged) {
  const std::vector<std::vector<int>> cases = {
      {},
      std::vector<int>(20, 2),
      {1, 1, 2, 3, 3},
      {1, 2, 3, 7},
  };
  for (const auto& categories : cases) {
    DayRecord record = Record(categories);
    const DayRecord before = record;
    RegroupRecord(record);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << Layout(before);
  }
}

TEST(RegroupSlots, DeletedMiddleEntryBecomesTheFirstEmptySlot) {
  DayRecord record = Record({1, 2, 3});
  record.slots[FindEntrySlot(record, 2)].category = 0;
  RegroupRecord(record);
  EXPECT_EQ(Layout(record).substr(0, 16), "1:0 3:2 0:1 0:3 ");
}

TEST(DeleteOrdinal, NamesTheNthOccupiedSlot) {
  const DayRecord record = Record({0, 1, 0, 0, 2, 9});
  const struct {
    int16_t ordinal;
    int slot;
  } cases[] = {{1, 1}, {2, 4}, {3, 5}, {4, -1}, {0, -1}, {-1, -1}, {32767, -1}};
  for (const auto& c : cases) EXPECT_EQ(FindEntrySlot(record, c.ordinal), c.slot) << c.ordinal;
}

TEST(DeleteAnswer, OnlyTheAnswerKeysEndTheWait) {
  std::string answers, yes;
  for (int key = 0; key < 256; ++key) {
    if (IsAnswerKey(static_cast<uint8_t>(key))) answers += static_cast<char>(key);
    if (IsYesKey(static_cast<uint8_t>(key))) yes += static_cast<char>(key);
  }
  EXPECT_EQ(answers, "\r\x1bNYny");
  EXPECT_EQ(yes, "\rYy");
}

}  // namespace
