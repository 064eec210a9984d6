/*
 * Both ways of adding a note, from a Text or from another slot, go through the same search and the
 * same fill, so they cut long text alike.
 */
#include "store/add.h"

#include <cstring>

namespace {

void StoreText(EntrySlot& slot, const char* text, int length) {
  // The cut comes before the length byte is set: 70 bytes give length 60, and the copy ends inside
  // the slot.
  const int kept = length < SlotTextBytes ? length : SlotTextBytes;
  slot.text_length = static_cast<uint8_t>(kept);
  memcpy(slot.text, text, static_cast<size_t>(kept));
}

void FillSlot(EntrySlot& slot, SlotCategory category, int16_t year, const char* text, int length) {
  slot.category = category;
  SetSlotYear(slot, year);
  StoreText(slot, text, length);
}

}  // namespace

int FirstFreeSlot(const DayRecord& record, int from) {
  // A from of 20, the slot after the last, skips the loop and gives -1.
  for (int i = from; i < SlotsPerDay; ++i) {
    if (record.slots[i].category == kEmptySlot) return i;
  }
  return -1;
}

void StoreSlotText(EntrySlot& slot, const Text& text) {
  StoreText(slot, text.bytes, text.length);
}

bool AddNote(DayRecord& record, SlotCategory category, int16_t year, const Text& text) {
  const int free_slot = FirstFreeSlot(record);
  if (free_slot < 0) return false;
  FillSlot(record.slots[free_slot], category, year, text.bytes, text.length);
  return true;
}

int AddSlotNote(DayRecord& record, int from, const EntrySlot& note) {
  const int free_slot = FirstFreeSlot(record, from);
  if (free_slot >= 0) {
    FillSlot(record.slots[free_slot], note.category, SlotYear(note), note.text,
             SlotTextLength(note));
  }
  return free_slot;
}
