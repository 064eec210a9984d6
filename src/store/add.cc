#include "store/add.h"

#include <cstring>

#include "services/messages.h"
#include "store/day_book_file.h"

int FirstFreeSlot(const DayRecord& record) {
  for (int i = 0; i < SlotsPerDay; ++i) {
    if (record.slots[i].category == kEmptySlot) return i;
  }
  return -1;
}

void StoreSlotText(EntrySlot& slot, const Text& text) {
  const int length = text.length < SlotTextBytes ? text.length : SlotTextBytes;
  slot.text_length = static_cast<uint8_t>(length);
  memcpy(slot.text, text.bytes, static_cast<size_t>(length));
}

bool AddToRecord(DayRecord& record, SlotCategory category, int16_t year, const Text& text) {
  const int free_slot = FirstFreeSlot(record);
  if (free_slot < 0) return false;
  EntrySlot& slot = record.slots[free_slot];
  slot.category = category;
  SetSlotYear(slot, year);
  StoreSlotText(slot, text);
  return true;
}

void AddEntry(SlotCategory category, int16_t year, const Text& text) {
  if (AddToRecord(TheDayRecord, category, year, text)) return;
  CloseDayBookFile(kCheckCloseFullDay);
  ReportAndExit(kReportDayFull);
}
