/*
 * Turns an entry number into a slot, shows that entry and waits for a one-key answer; a yes
 * changes only the record in memory, which RunKalvet then regroups and writes.
 */
#include "front/delete.h"

#include "front/list.h"
#include "platform/terminal.h"
#include "services/keyboard.h"
#include "services/messages.h"
#include "services/run_end.h"
#include "store/check_places.h"
#include "store/delete.h"

bool IsAnswerKey(uint8_t key) {
  return key == kEnterKey || key == kEscKey || key == 'N' || key == 'Y' || key == 'n' || key == 'y';
}

bool IsYesKey(uint8_t key) {
  return key == kEnterKey || key == 'Y' || key == 'y';
}

void DeleteEntry(DayRecord& record, int16_t ordinal, uint8_t month, uint8_t day) {
  const int index = FindEntrySlot(record, ordinal);
  // ReportAndExit never returns, so index is not negative below.
  if (index < 0) ReportAndExit(kReportNoEntry);

  EntrySlot& slot = record.slots[index];
  PrintEntryLine(slot.category, ordinal, SlotYear(slot), month, day, slot.text,
                 SlotTextLength(slot));
  CheckIo(DeleteQuestion(), kCheckDeleteQuestion);

  // Keys typed before the question is shown cannot answer it.
  FlushKeyboard();
  uint8_t answer;
  do {
    answer = ReadKeyByte();
  } while (!IsAnswerKey(answer));
  // The text stays; kEmptySlot alone makes ListDay skip the slot.
  if (IsYesKey(answer)) slot.category = kEmptySlot;
}
