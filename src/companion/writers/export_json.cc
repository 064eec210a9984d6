// The JSON format (RFC 8259): one array of notes, each an object of month, day, category (its
// letter, or the number of a category byte beyond C), number, year and text, one a line.
#include "companion/writers/export_format.h"

namespace {

char* PutLiteral(char* at, const char* text) {
  const size_t length = strlen(text);
  memcpy(at, text, length);
  return at + length;
}

void WriteJsonNote(ExportRun& run, const NoteAt& note) {
  const EntrySlot& slot = note.record.slots[note.slot];
  char* at = OutputSpace(run.out);
  at = PutLiteral(at, run.notes_written ? ",\n{\"month\":" : "\n{\"month\":");
  run.notes_written = true;
  at = PutDecimal(at, note.day.month);
  at = PutLiteral(at, ",\"day\":");
  at = PutDecimal(at, note.day.day);
  at = PutLiteral(at, ",\"category\":");
  const bool letter = slot.category >= 1 && slot.category <= 3;
  if (letter) *at++ = '"';
  at = PutCategory(at, slot.category);
  if (letter) *at++ = '"';
  at = PutLiteral(at, ",\"number\":");
  at = PutDecimal(at, note.ordinal);
  at = PutLiteral(at, ",\"year\":");
  at = PutDecimal(at, SlotYear(slot));
  at = PutLiteral(at, ",\"text\":\"");
  at += ShowNoteText(run.charset, slot.text, SlotTextLength(slot), TextEscape::kJson, at);
  at = PutLiteral(at, "\"}");
  Commit(run.out, at);
}

}  // namespace

const ExportFormat kJsonFormat = {"json", "[", WriteDay<WriteJsonNote>, "\n]\n", true};
