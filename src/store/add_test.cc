/*
 * Checks the search for a free slot and the storing of a note's text, above all at the edges: the
 * cut at 60 bytes, old bytes left behind a shorter text, and a day with no slot to give. Each test
 * builds its own zeroed slots or records, so none depends on another.
 */
#include "store/add.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads back only text_length bytes, so what lies after them in the slot does not show here.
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
  // copy adds no terminating zero, so exactly the slot's 60 text bytes are filled.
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
  // With the last slot alone free, the search has to reach index 19.
  record.slots[19].category = 0;
  EXPECT_EQ(FirstFreeSlot(record), 19);
  record.slots[19].category = 200;  // any non-zero value is occupied
  EXPECT_EQ(FirstFreeSlot(record), -1);
}

TEST(AddSlotNote, FillsTheFirstFreeSlotFromWhereItIsTold) {
  DayRecord record{};
  // Slots 2, 4, 5 and 7 onwards are free: from 0 the search gives 2, from 3 it passes the occupied
  // 3 to 4, and from 6 it gives 7. Slot 5 stays free for the last check.
  for (const int occupied : {0, 1, 3, 6}) record.slots[occupied].category = 2;
  record.slots[4].text_length = 60;
  std::string(60, 'o').copy(record.slots[4].text, 60);
  EntrySlot note{};
  note.category = 3;
  SetSlotYear(note, -42);
  note.text_length = 2;
  note.text[0] = 'h';
  note.text[1] = 'i';
  EXPECT_EQ(AddSlotNote(record, 0, note), 2);
  EXPECT_EQ(AddSlotNote(record, 3, note), 4);
  EXPECT_EQ(AddSlotNote(record, 6, note), 7);
  const EntrySlot& slot = record.slots[4];
  EXPECT_EQ(slot.category, 3);
  EXPECT_EQ(SlotYear(slot), -42);
  EXPECT_EQ(std::string(slot.text, 60), "hi" + std::string(58, 'o'));  // the stale bytes stay
  // A length byte above 60 (a damaged slot's) gives 60 bytes.
  note.text_length = 200;
  EXPECT_EQ(AddSlotNote(record, 8, note), 8);
  EXPECT_EQ(record.slots[8].text_length, 60);
  // From 9 on the day is now full, so the search there fails although slot 5 is free: it does not
  // wrap round.
  for (int i = 9; i < SlotsPerDay; ++i) record.slots[i].category = 1;
  const DayRecord full = record;
  EXPECT_EQ(AddSlotNote(record, 9, note), -1);
  EXPECT_EQ(std::memcmp(&record, &full, sizeof record), 0);
  EXPECT_EQ(AddSlotNote(record, 20, note), -1);
  EXPECT_EQ(AddSlotNote(record, 0, note), 5);
}

}  // namespace
