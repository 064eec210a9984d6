#include "store/delete.h"

#include "front/console.h"
#include "front/globals.h"
#include "front/messages.h"
#include "store/list.h"

namespace {

// DeleteQuestion: "削除してもよろしいですか？ [Y/N] " (33 bytes)
constexpr char DeleteQuestion[] =
    "\x8D\xED\x8F\x9C\x82\xB5\x82\xC4\x82\xE0\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82"
    "\xA9\x81H [Y/N] ";
static_assert(sizeof DeleteQuestion - 1 == 33);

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
  return key == 13 || key == 27 || key == 'N' || key == 'Y' || key == 'n' || key == 'y';
}

bool IsYesKey(uint8_t key) {
  return key == 13 || key == 'Y' || key == 'y';
}

void DeleteEntry() {
  // The ordinal starts at byte 7; byte 6 is a separator that is never examined.
  const TextField field = FieldOf(CommandText, 7, MaxTextBytes);
  const auto ordinal = static_cast<int16_t>(ToNumberOrZero(field.bytes, field.length));
  const int index = FindEntrySlot(TheDayRecord, ordinal);
  if (index < 0) ReportAndExit(7);

  EntrySlot& slot = TheDayRecord.slots[index];
  PrintEntryLine(slot.category, ordinal, SlotYear(slot), MonthNumber, DayNumber, slot.text,
                 SlotTextLength(slot));
  WriteLiteral(DeleteQuestion);
  FlushConsole();
  CheckIo(kCheckDeleteQuestion);

  FlushKeyboard();
  uint8_t answer;
  do {
    answer = ReadKeyByte();
  } while (!IsAnswerKey(answer));
  if (IsYesKey(answer)) slot.category = kEmptySlot;
}
