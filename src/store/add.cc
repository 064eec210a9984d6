#include "store/add.h"

#include "front/console.h"
#include "front/globals.h"
#include "front/messages.h"
#include "platform/platform.h"
#include "store/day_book_file.h"

int FirstFreeSlot(const DayRecord& record) {
  for (int i = 0; i < SlotsPerDay; ++i) {
    if (record.slots[i].category == kEmptySlot) return i;
  }
  return -1;
}

void JoinEntryText() {
  // The text part of word 1 starts at byte 11; byte 10 is a separator that is never examined.
  const TextField first = FieldOf(CommandText, 11, MaxTextLength);
  Text joined;
  joined.length = 0;
  AppendToText(joined, first.bytes, first.length);
  for (int k = 2; k <= WordCount() && joined.length < MaxTextBytes; ++k) {
    const WordBytes word = Word(k);
    AppendToText(joined, " ", 1);
    AppendToText(joined, word.bytes, word.length);
  }
  CommandText = joined;
}

void StoreSlotText(EntrySlot& slot, const Text& text) {
  const int length = text.length < MaxTextLength ? text.length : MaxTextLength;
  slot.text_length = static_cast<uint8_t>(length);
  for (int i = 0; i < length; ++i) slot.text[i] = text.bytes[i];
}

void AddEntry() {
  const int free_slot = FirstFreeSlot(TheDayRecord);
  if (free_slot < 0) {
    CloseDayBookFile();
    CheckIo(kCheckCloseFullDay);
    ReportAndExit(6);
  }
  EntrySlot& slot = TheDayRecord.slots[free_slot];
  // A, B, C in either case give 1, 2, 3.
  slot.category = static_cast<SlotCategory>((OptionLetter | 0x20) - 'a' + 1);
  const TextField year = FieldOf(CommandText, 2, 4);
  SetSlotYear(slot, static_cast<int16_t>(ToNumberOrZero(year.bytes, year.length)));
  JoinEntryText();
  StoreSlotText(slot, CommandText);
}
