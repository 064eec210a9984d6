// The text format: one note a line, as kalvet lists it, with its day.
#include "companion/writers/export_format.h"

namespace {

// "05-01 A  1 1968 text": fields that hold no space, then the text, which may.
void WriteTextLine(ExportRun& run, const NoteAt& note) {
  const EntrySlot& slot = note.record.slots[note.slot];
  char* at = PutNoteFields<NoteFieldsShape{'-', ' ', true}>(OutputSpace(run.out), note);
  at += ShowNoteText(run.charset, slot.text, SlotTextLength(slot), TextEscape::kNone, at);
  *at++ = '\n';
  Commit(run.out, at);
}

}  // namespace

const ExportFormat kTextFormat = {"text", "", WriteDay<WriteTextLine>, "", false};
