#include "store/delete.h"

#include "platform/terminal.h"
#include "services/keyboard.h"
#include "services/messages.h"
#include "services/run_end.h"
#include "store/day_book_file.h"
#include "store/list.h"

namespace {

constexpr CheckPlace kCheckDeleteQuestion = 0x0270;

}  // namespace

int FindEntrySlot(const DayRecord& record, int16_t ordinal) {
  if (ordinal < 1) return -1;
  int count = 0;
  for (int i = 0; i < SlotsPerDay; ++i) {
    if (record.slots[i].category != kEmptySlot && ++count == ordinal) return i;
  }
  return -1;
}

bool IsAnswerKey(uint8_t key) {
  return key == kEnterKey || key == kEscKey || key == 'N' || key == 'Y' || key == 'n' || key == 'y';
}

bool IsYesKey(uint8_t key) {
  return key == kEnterKey || key == 'Y' || key == 'y';
}

void DeleteEntry(int16_t ordinal, uint8_t month, uint8_t day) {
  const int index = FindEntrySlot(TheDayRecord, ordinal);
  if (index < 0) ReportAndExit(kReportNoEntry);

  EntrySlot& slot = TheDayRecord.slots[index];
  PrintEntryLine(slot.category, ordinal, SlotYear(slot), month, day, slot.text,
                 SlotTextLength(slot));
  DeleteQuestion();
  CheckIo(kCheckDeleteQuestion);

  // Keys typed before the question is shown cannot answer it.
  FlushKeyboard();
  uint8_t answer;
  do {
    answer = ReadKeyByte();
  } while (!IsAnswerKey(answer));
  if (IsYesKey(answer)) slot.category = kEmptySlot;
}
