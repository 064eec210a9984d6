// The CSV format (RFC 4180): the columns month, day, category, number, year and text.
#include "companion/base/csv.h"
#include "companion/writers/export_format.h"

namespace {

// A first note on May 1 gives 5,1,A,1,1968, and then its text, the last comma coming from
// PutNoteFields.
void WriteCsvRecord(ExportRun& run, const NoteAt& note) {
  const EntrySlot& slot = note.record.slots[note.slot];
  char* at = PutNoteFields<NoteFieldsShape{',', ',', false}>(OutputSpace(run.out), note);
  // Judged on the stored bytes, since the opening quote goes out before the text is converted.
  const bool quoted = CsvNeedsQuotes(slot.text, SlotTextLength(slot));
  if (quoted) *at++ = '"';
  at += ShowNoteText(run.charset, slot.text, SlotTextLength(slot), TextEscape::kCsv, at);
  if (quoted) *at++ = '"';
  *at++ = '\r';
  *at++ = '\n';
  Commit(run.out, at);
}

}  // namespace

// The head's columns must keep the order PutNoteFields writes, text last.
const ExportFormat kCsvFormat = {"csv", "month,day,category,number,year,text\r\n",
                                 WriteDay<WriteCsvRecord>, "", false};
