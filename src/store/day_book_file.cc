#include "store/day_book_file.h"

#include "front/console.h"
#include "front/globals.h"

namespace {

// The lock wait is the one file operation that the break key may end; nothing has changed yet.
void TakeResult(uint16_t result) {
  if (result == kBreakWhileLocking) ApplyBreakRule();
  ErrorNumber = result;
}

}  // namespace

void FillEmptyRecord() {
  const Text blank = BlankText(MaxTextLength);
  for (EntrySlot& slot : TheDayRecord.slots) {
    slot.category = kEmptySlot;
    SetSlotYear(slot, 0);
    slot.text_length = blank.length;
    for (int i = 0; i < MaxTextLength; ++i) slot.text[i] = blank.bytes[i];
  }
}

void CreateDayBookFile() {
  FillEmptyRecord();
  int handle = -1;
  TakeResult(CreateFile(DayBookFileName, &handle));
  CheckIo(kCheckCreate);
  for (int day = 0; day < DaysPerFile; ++day) {
    ErrorNumber = PositionFile(handle, int64_t{DayRecordSize} * day);
    CheckIo(kCheckCreatePosition);
    ErrorNumber = WriteFile(handle, &TheDayRecord, DayRecordSize);
    CheckIo(kCheckCreateWrite);
  }
  ErrorNumber = FlushFile(handle);
  CheckIo(kCheckCreateFlush);
  ErrorNumber = CloseFile(handle);
  CheckIo(kCheckCreateClose);
  EndRun(0);
}

bool OpenDayBookFile(FileLock lock) {
  const uint16_t result = OpenExistingFile(DayBookFileName, lock, &TheDayBookFile.handle);
  if (result == kBreakWhileLocking) ApplyBreakRule();
  TheDayBookFile.open = result == 0;
  return TheDayBookFile.open;
}

void ReadDayRecord(int16_t day_index) {
  ErrorNumber = PositionFile(TheDayBookFile.handle, int64_t{DayRecordSize} * day_index);
  CheckIo(kCheckReadPosition);
  ErrorNumber = ReadFile(TheDayBookFile.handle, &TheDayRecord, DayRecordSize);
  CheckIo(kCheckRead);
}

void WriteDayRecord(int16_t day_index) {
  ErrorNumber = PositionFile(TheDayBookFile.handle, int64_t{DayRecordSize} * day_index);
  CheckIo(kCheckWritePosition);
  ErrorNumber = WriteFile(TheDayBookFile.handle, &TheDayRecord, DayRecordSize);
  CheckIo(kCheckWrite);
  ErrorNumber = FlushFile(TheDayBookFile.handle);
  CheckIo(kCheckWriteFlush);
}

void CloseDayBookFile() {
  ErrorNumber = CloseFile(TheDayBookFile.handle);
  TheDayBookFile.open = false;
}
