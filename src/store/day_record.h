// The day book's record, laid out byte for byte as it is stored in KALVET.DAT.
#pragma once

#include <cstdint>

constexpr int DaysPerFile = 366;
constexpr int SlotsPerDay = 20;
constexpr int EntrySlotSize = 64;
constexpr int DayRecordSize = SlotsPerDay * EntrySlotSize;
// The text bytes that a note's slot holds; a longer text is cut there.
constexpr int SlotTextBytes = 60;
constexpr char DayBookFileName[] = "KALVET.DAT";

// 0 empty, 1 A, 2 B, 3 C. A damaged file may hold any other value; it still counts as occupied.
using SlotCategory = uint8_t;
constexpr SlotCategory kEmptySlot = 0;

// The category of a letter A, B or C in either case; kEmptySlot for any other byte.
constexpr SlotCategory CategoryOfLetter(char letter) {
  return letter >= 'A' && letter <= 'C'   ? static_cast<SlotCategory>(letter - 'A' + 1)
         : letter >= 'a' && letter <= 'c' ? static_cast<SlotCategory>(letter - 'a' + 1)
                                          : kEmptySlot;
}

// The letter of a category 1 to 3.
constexpr char CategoryLetter(SlotCategory category) {
  return static_cast<char>('A' + category - 1);
}

// The years that the four-byte year field of an add can give a note; one outside them comes only
// from a damaged book.
constexpr int kFirstNoteYear = -999;
constexpr int kLastNoteYear = 9999;

// One note. The year is kept as its two little-endian bytes so that the struct has no padding and
// reads the same on every host.
struct EntrySlot {
  SlotCategory category;
  uint8_t year[2];
  uint8_t text_length;
  char text[SlotTextBytes];
};
static_assert(sizeof(EntrySlot) == EntrySlotSize);

struct DayRecord {
  EntrySlot slots[SlotsPerDay];
};
static_assert(sizeof(DayRecord) == DayRecordSize);

// The length of a complete file.
constexpr int64_t DayBookFileSize = int64_t{DaysPerFile} * DayRecordSize;

// Where the record of a day starts in the file.
constexpr int64_t RecordOffset(int day_index) {
  return int64_t{DayRecordSize} * day_index;
}

inline int16_t SlotYear(const EntrySlot& slot) {
  return static_cast<int16_t>(static_cast<uint16_t>(slot.year[0] | (slot.year[1] << 8)));
}

inline void SetSlotYear(EntrySlot& slot, int16_t year) {
  const auto bits = static_cast<uint16_t>(year);
  slot.year[0] = static_cast<uint8_t>(bits & 0xFF);
  slot.year[1] = static_cast<uint8_t>(bits >> 8);
}

// The text bytes that carry meaning. A length byte above 60 can only come from a damaged file; the
// slot holds 60 bytes, so no more are ever read.
inline int SlotTextLength(const EntrySlot& slot) {
  return slot.text_length > SlotTextBytes ? SlotTextBytes : slot.text_length;
}
