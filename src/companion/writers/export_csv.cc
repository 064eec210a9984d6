// The CSV format (RFC 4180): the columns month, day, category, number, year and text.
#include "companion/base/csv.h"
#include "companion/writers/export_format.h"

namespace {

void WriteCsvRecord(ExportRun& run, const NoteAt& note) {
  const EntrySlot& slot = note.record.slots[note.slot];
  char* at = OutputSpace(run.out);
  at = PutDecimal(at, note.day.month);
  *at++ = ',';
  at = PutDecimal(at, note.day.day);
  *at++ = ',';
  at = PutCategory(at, slot.category);
  *at++ = ',';
  at = PutDecimal(at, note.ordinal);
  *at++ = ',';
  at = PutDecimal(at, SlotYear(slot));
  *at++ = ',';
  const bool quoted = CsvNeedsQuotes(slot.text, SlotTextLength(slot));
  if (quoted) *at++ = '"';
  at += ShowNoteText(run.charset, slot.text, SlotTextLength(slot), TextEscape::kCsv, at);
  if (quoted) *at++ = '"';
  *at++ = '\r';
  *at++ = '\n';
  Commit(run.out, at);
}

}  // namespace

const ExportFormat kCsvFormat = {"csv", "month,day,category,number,year,text\r\n",
                                 WriteDay<WriteCsvRecord>, "", false};
