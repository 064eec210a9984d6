// The iCalendar format (RFC 5545): a yearly all-day event for each note (ics_event.h).
#include "companion/export_format.h"

namespace {

static_assert(kNoteEventCapacity <= kOutputPieceCapacity);

void WriteIcsEvent(const ExportRun& run, const NoteAt& note) {
  char* at = OutputSpace();
  at += WriteNoteEvent(note.record.slots[note.slot], BookDayIndex(note.day.month, note.day.day),
                       NoteOccurrence(note.record, note.slot), run.stamp, at);
  Commit(at);
}

}  // namespace

const ExportFormat kIcsFormat = {"ics", kIcsCalendarHead, WriteDay<WriteIcsEvent>, kIcsCalendarTail,
                                 true};
