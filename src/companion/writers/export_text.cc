// The text format: one note a line, as kalvet lists it, with its day.
#include "companion/writers/export_format.h"

namespace {

// "05-01 A  1 1968 text": fields that hold no space, then the text, which may.
void WriteTextLine(ExportRun& run, const NoteAt& note) {
  const EntrySlot& slot = note.record.slots[note.slot];
  char* at = OutputSpace(run.out);
  at = PutTwoDigits(at, note.day.month);
  *at++ = '-';
  at = PutTwoDigits(at, note.day.day);
  *at++ = ' ';
  at = PutCategory(at, slot.category);
  *at++ = ' ';
  at = PutRight(at, note.ordinal, 2);
  *at++ = ' ';
  at = PutRight(at, SlotYear(slot), 4);
  *at++ = ' ';
  at += ShowNoteText(run.charset, slot.text, SlotTextLength(slot), TextEscape::kNone, at);
  *at++ = '\n';
  Commit(run.out, at);
}

}  // namespace

const ExportFormat kTextFormat = {"text", "", WriteDay<WriteTextLine>, "", false};
