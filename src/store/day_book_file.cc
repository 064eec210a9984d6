#include "store/day_book_file.h"

#include "run/numbers.h"

DayRecord TheDayRecord;
DayBookFile TheDayBookFile = {DayBookFileName, -1};
uint16_t DayBookOpenFailure;

namespace {

constexpr CheckPlace kCheckCreate = 0x0210;
constexpr CheckPlace kCheckCreatePosition = 0x0214;
constexpr CheckPlace kCheckCreateWrite = 0x0218;
constexpr CheckPlace kCheckCreateFlush = 0x021C;
constexpr CheckPlace kCheckCreateClose = 0x0220;
constexpr CheckPlace kCheckReadPosition = 0x0230;
constexpr CheckPlace kCheckRead = 0x0234;
constexpr CheckPlace kCheckWritePosition = 0x0240;
constexpr CheckPlace kCheckWrite = 0x0244;
constexpr CheckPlace kCheckWriteFlush = 0x0248;

// The lock wait is the one file operation that the break key may end; nothing has changed yet.
uint16_t UnlessBreak(uint16_t result) {
  if (result == kBreakWhileLocking) ApplyBreakRule();
  return result;
}

// An empty record as the creation writes it: every slot 00 00 00 3C and 60 spaces.
void FillEmptyRecord() {
  const Text blank = BlankText(MaxTextLength);
  for (EntrySlot& slot : TheDayRecord.slots) {
    slot.category = kEmptySlot;
    SetSlotYear(slot, 0);
    slot.text_length = blank.length;
    for (int i = 0; i < MaxTextLength; ++i) slot.text[i] = blank.bytes[i];
  }
}

int64_t RecordOffset(int day_index) {
  return int64_t{DayRecordSize} * day_index;
}

}  // namespace

void BindDayBookFile(const char* name) {
  TheDayBookFile.name = name;
}

void CreateDayBookFile() {
  FillEmptyRecord();
  FileHandle handle = -1;
  bool made_new = false;
  ErrorNumber = CreateFile(TheDayBookFile.name, &handle, &made_new);
  CheckIo(kCheckCreate);
  // The lock comes before the truncation, so a run that holds the file never sees it cut.
  uint16_t locked = LockFile(handle, FileLock::kExclusive, false);
  if (locked == kLockBusy) locked = LockFile(handle, FileLock::kExclusive, true);
  ErrorNumber = UnlessBreak(locked);
  CheckIo(kCheckCreate);
  ErrorNumber = TruncateFile(handle);
  CheckIo(kCheckCreate);
  for (int day = 0; day < DaysPerFile; ++day) {
    ErrorNumber = PositionFile(handle, RecordOffset(day));
    CheckIo(kCheckCreatePosition);
    ErrorNumber = WriteFile(handle, &TheDayRecord, DayRecordSize);
    CheckIo(kCheckCreateWrite);
  }
  ErrorNumber = FlushFile(handle, made_new);
  CheckIo(kCheckCreateFlush);
  ErrorNumber = CloseFile(handle);
  CheckIo(kCheckCreateClose);
  EndRun(0);
}

OpenResult OpenDayBookFile(FileAccess access, FileLock lock) {
  DayBookOpenFailure = OpenExistingFile(TheDayBookFile.name, access, &TheDayBookFile.handle);
  if (DayBookOpenFailure != 0) return OpenResult::kFailed;
  const uint16_t locked = UnlessBreak(LockFile(TheDayBookFile.handle, lock, false));
  if (locked == kLockBusy) return OpenResult::kBusy;
  if (locked == 0) return OpenResult::kOpen;
  DayBookOpenFailure = locked;
  CloseFile(TheDayBookFile.handle);
  return OpenResult::kFailed;
}

bool WaitForDayBookFile(FileLock lock) {
  DayBookOpenFailure = UnlessBreak(LockFile(TheDayBookFile.handle, lock, true));
  if (DayBookOpenFailure == 0) return true;
  CloseFile(TheDayBookFile.handle);
  return false;
}

void ReadDayRecord(int16_t day_index) {
  ErrorNumber = PositionFile(TheDayBookFile.handle, RecordOffset(day_index));
  CheckIo(kCheckReadPosition);
  ErrorNumber = ReadFile(TheDayBookFile.handle, &TheDayRecord, DayRecordSize);
  CheckIo(kCheckRead);
}

void WriteDayRecord(int16_t day_index) {
  WriteDayRecords(&TheDayRecord, &day_index, 1);
}

void WriteDayRecords(const DayRecord* records, const int16_t* day_indexes, int count) {
  for (int i = 0; i < count; ++i) {
    ErrorNumber = PositionFile(TheDayBookFile.handle, RecordOffset(day_indexes[i]));
    CheckIo(kCheckWritePosition);
    ErrorNumber = WriteFile(TheDayBookFile.handle, &records[i], DayRecordSize);
    CheckIo(kCheckWrite);
  }
  ErrorNumber = FlushFile(TheDayBookFile.handle, false);
  CheckIo(kCheckWriteFlush);
}

void CloseDayBookFile(CheckPlace place) {
  ErrorNumber = CloseFile(TheDayBookFile.handle);
  CheckIo(place);
}
