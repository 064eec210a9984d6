// The iCalendar format (RFC 5545): a yearly all-day event for each note (ics_event.h).
#include "companion/writers/export_format.h"

namespace {

static_assert(kNoteEventCapacity <= kOutputPieceCapacity);

// The day's notes, each as its event; their hashes and occurrences found once for the day.
void WriteIcsDay(ExportRun& run, int day_index, const DayRecord& record) {
  DayNoteIds ids;
  IdentifyDayNotes(record, &ids);
  for (int s = 0; s < SlotsPerDay; ++s) {
    if (record.slots[s].category == kEmptySlot) continue;
    char* at = OutputSpace(run.out);
    at += WriteNoteEvent(record.slots[s], day_index, ids.hash[s], ids.occurrence[s], run.ics, at);
    Commit(run.out, at);
  }
}

}  // namespace

const ExportFormat kIcsFormat = {"ics", kIcsCalendarHead, WriteIcsDay, kIcsCalendarTail, true};
