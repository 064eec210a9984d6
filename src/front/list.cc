/*
 * Prints entries as numbered lines: ListDay walks the slots and numbers the occupied ones, and
 * PrintEntryLine formats each, as it also does for the single entry DeleteEntry shows.
 */
#include "front/list.h"

#include "services/console.h"
#include "services/run_end.h"
#include "store/check_places.h"

// The whole line is one statement: it reaches the terminal in one write.
void PrintEntryLine(SlotCategory category, int16_t ordinal, int16_t year, uint8_t month,
                    uint8_t day, const char* text, int text_length) {
  if (category >= 1 && category <= 3) {
    WriteChar(CategoryLetter(category), 0);
    WriteChar(' ', 0);
  }
  WriteChar('[', 0);
  WriteInteger(ordinal, 2);
  WriteLiteral("] ");
  WriteInteger(year, 4);
  WriteChar('.', 0);
  WriteInteger(month, 2);
  WriteChar('.', 0);
  WriteInteger(day, 2);
  WriteChar(':', 0);
  WriteNoteText(text, text_length);
  // Only EndLine's result is checked, once for the line.
  CheckIo(EndLine(), kCheckEntryLine);
}

void ListDay(const DayRecord& record, uint8_t month, uint8_t day) {
  int16_t ordinal = 0;
  for (const EntrySlot& slot : record.slots) {
    // Skipped before the count, so occupied slots 0 and 2 get ordinals 1 and 2.
    if (slot.category == kEmptySlot) continue;
    ++ordinal;
    PrintEntryLine(slot.category, ordinal, SlotYear(slot), month, day, slot.text,
                   SlotTextLength(slot));
  }
}
