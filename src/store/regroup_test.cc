#include "store/regroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/add.h"
#include "support/records.h"

namespace {

// A record whose slots have these categories; each slot's year tells it apart, and its text bytes
// after the first carry a pattern of their own, so that whole slots can be followed.
DayRecord Record(const std::vector<int>& categories) {
  std::vector<std::string> slots;
  for (int i = 0; i < SlotsPerDay; ++i) {
    const int category = i < static_cast<int>(categories.size()) ? categories[i] : 0;
    const char mark = static_cast<char>('a' + i);
    slots.push_back(kalvet_test::Slot(category, 1000 + i, std::string(1, mark),
                                      std::string(SlotTextBytes - 1, mark)));
  }
  const std::string bytes = kalvet_test::RecordOf(slots);
  DayRecord record;
  std::memcpy(&record, bytes.data(), sizeof record);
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
  RegroupSlots(record);
  EXPECT_EQ(Layout(record),
            "1:2 1:4 2:0 3:3 0:1 0:5 0:6 0:7 0:8 0:9 0:10 0:11 0:12 0:13 0:14 0:15 0:16 0:17 "
            "0:18 0:19 ");
  // The stale text travels with its slot.
  EXPECT_EQ(record.slots[4].text[59], 'a' + 1);
}

TEST(RegroupSlots, DamagedCategoriesGoAfterCAndBeforeTheEmptySlots) {
  DayRecord record = Record({9, 3, 0, 4, 1, 255, 2});
  RegroupSlots(record);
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
    RegroupSlots(record);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << Layout(before);
  }
}

TEST(RegroupSlots, DeletedMiddleEntryBecomesTheFirstEmptySlot) {
  DayRecord record = Record({1, 2, 3});
  record.slots[1].category = 0;
  RegroupSlots(record);
  EXPECT_EQ(Layout(record).substr(0, 16), "1:0 3:2 0:1 0:3 ");
}

// Notes added one after another to a day: regrouped after the first and once after the last,
// the day comes out as regrouped after each, damaged records (gaps, categories above 3) included.
TEST(RegroupSlots, AsAStablePartitionOfEveryMixOfGroups) {
  // Every record of slots from the five groups (A, B, C, a damaged value, empty), 20 slots drawn
  // by a fixed sequence, against a stable sort by group.
  const int values[] = {1, 2, 3, 77, 0};
  uint32_t seed = 1;
  for (int round = 0; round < 2000; ++round) {
    std::vector<int> categories;
    for (int i = 0; i < SlotsPerDay; ++i) {
      seed = seed * 1103515245u + 12345u;
      categories.push_back(values[(seed >> 16) % (round % 5 + 1)]);
    }
    DayRecord record = Record(categories);
    std::vector<EntrySlot> expected(std::begin(record.slots), std::end(record.slots));
    const auto group = [](const EntrySlot& slot) {
      return slot.category == 0 ? 4 : slot.category <= 3 ? slot.category - 1 : 3;
    };
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const EntrySlot& a, const EntrySlot& b) { return group(a) < group(b); });
    RegroupSlots(record);
    EXPECT_EQ(std::memcmp(record.slots, expected.data(), sizeof record), 0) << round;
  }
}

TEST(RegroupSlots, AfterTheFirstAndTheLastAddAsAfterEach) {
  const std::vector<std::vector<int>> days = {
      {}, {1, 2, 3}, {0, 3, 0, 1, 0, 2}, {3, 9, 0, 0, 1, 200, 0, 2}, {2, 0, 1, 0, 3, 0, 1}};
  const SlotCategory added[] = {3, 1, 2, 2, 1, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2};
  for (const auto& categories : days) {
    for (size_t count = 1; count <= std::size(added); ++count) {
      DayRecord each = Record(categories);
      DayRecord once = each;
      // As the import adds them: each search for a free slot begins after the last one filled.
      DayRecord searched_on = each;
      int from = 0;
      for (size_t i = 0; i < count; ++i) {
        Text text;
        text.length = 1;
        text.bytes[0] = static_cast<char>('A' + i);
        const bool fits = AddNote(each, added[i], static_cast<int16_t>(2000 + i), text);
        RegroupSlots(each);
        EXPECT_EQ(AddNote(once, added[i], static_cast<int16_t>(2000 + i), text), fits);
        if (i == 0) RegroupSlots(once);
        EntrySlot note{};
        note.category = added[i];
        SetSlotYear(note, static_cast<int16_t>(2000 + i));
        note.text_length = 1;
        note.text[0] = text.bytes[0];
        const int slot = AddSlotNote(searched_on, from, note);
        EXPECT_EQ(slot >= 0, fits);
        if (slot >= 0) from = slot + 1;
        if (i == 0) RegroupSlots(searched_on);
      }
      RegroupSlots(once);
      RegroupSlots(searched_on);
      EXPECT_EQ(std::memcmp(&each, &once, sizeof each), 0)
          << Layout(Record(categories)) << "+ " << count << " notes";
      EXPECT_EQ(std::memcmp(&each, &searched_on, sizeof each), 0)
          << Layout(Record(categories)) << "+ " << count << " notes";
    }
  }
}

}  // namespace
