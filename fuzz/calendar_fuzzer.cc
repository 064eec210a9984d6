// Any bytes as an iCalendar, vCard or JSON text of an import. Input: one byte that chooses the
// reader (its value modulo 3), then the text.
//
// Properties: every note stays in the caller's array, on a day of the book, with at most 60 text
// bytes and zeros after them (a card's text, never given as bytes, ends at a character boundary),
// and a category from 1 to 255; the problems and notes are counted; and every note, written back
// as kalvet's one-event calendar, reads as the same day, category, year and text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "companion/readers/ics_reader.h"
#include "companion/readers/incoming.h"
#include "companion/readers/json_reader.h"
#include "companion/readers/vcard_reader.h"
#include "companion/writers/ics_event.h"
#include "fuzz_support.h"
#include "platform/cp932.h"

namespace {

using kalvet_fuzz::Require;

constexpr int kCapacity = 64;
IncomingNote notes[kCapacity];
IncomingNote again[1];

IncomingNotes Fresh(IncomingNote* array, int capacity) {
  IncomingNotes incoming{};
  incoming.notes = array;
  incoming.capacity = capacity;
  return incoming;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int reader = data[0] % 3;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const auto length = static_cast<int64_t>(size - 1);
  IncomingNotes incoming = Fresh(notes, kCapacity);
  if (reader == 0) {
    ReadIcsText(text, length, incoming);
  } else if (reader == 1) {
    ReadVcardText(text, length, incoming);
  } else {
    ReadJsonText(text, length, incoming);
  }
  Require(incoming.count >= 0 && incoming.count <= kCapacity, "the notes fit the array");
  Require(incoming.problem_count >= 0, "the problems are counted");
  for (int i = 0; i < incoming.count; ++i) {
    const IncomingNote& note = notes[i];
    Require(note.day_index >= 0 && note.day_index < DaysPerFile, "a note is on a day of the book");
    Require(note.slot.category != kEmptySlot, "a note has a category");
    Require(note.slot.text_length <= SlotTextBytes, "a note's text fits its slot");
    for (int at = note.slot.text_length; at < SlotTextBytes; ++at) {
      Require(note.slot.text[at] == 0, "the bytes after a note's text are zero");
    }
    // A card's text is always converted, never given as bytes: whole characters only.
    if (reader == 1) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(note.slot.text);
      for (int at = 0; at < note.slot.text_length;) {
        const int width = Cp932CharacterSize(bytes, at, note.slot.text_length);
        Require(width == 2 || !IsCp932LeadByte(bytes[at]), "a card's text is whole characters");
        at += width;
      }
    }
    char out[kNoteCalendarCapacity];
    const int written = WriteNoteCalendar(note.slot, note.day_index, 1, IcsStampOf(0), out);
    Require(written > 0 && written <= kNoteCalendarCapacity, "the event fits its capacity");
    IncomingNotes back = Fresh(again, 1);
    ReadIcsText(out, written, back);
    Require(back.count == 1 && back.problem_count == 0, "the written event reads back");
    Require(again[0].day_index == note.day_index, "the same day");
    Require(again[0].slot.category == note.slot.category, "the same category");
    Require(SlotYear(again[0].slot) == SlotYear(note.slot), "the same year");
    Require(again[0].slot.text_length == note.slot.text_length &&
                memcmp(again[0].slot.text, note.slot.text, note.slot.text_length) == 0,
            "the same text");
  }
  return 0;
}
