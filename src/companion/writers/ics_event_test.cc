#include "companion/writers/ics_event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "companion/base/ics.h"
#include "companion/readers/ics_reader.h"

namespace {

EntrySlot Note(SlotCategory category, int16_t year, const std::string& text) {
  EntrySlot slot{};
  slot.category = category;
  SetSlotYear(slot, year);
  slot.text_length = static_cast<uint8_t>(text.size());
  memcpy(slot.text, text.data(), text.size());
  return slot;
}

// The occurrence as the identifier defines it: one more than the notes alike before it.
int OccurrenceOf(const DayRecord& record, int s) {
  const EntrySlot& note = record.slots[s];
  int occurrence = 1;
  for (int k = 0; k < s; ++k) {
    const EntrySlot& other = record.slots[k];
    occurrence +=
        other.category == note.category && SlotYear(other) == SlotYear(note) &&
                SlotTextLength(other) == SlotTextLength(note) &&
                memcmp(other.text, note.text, static_cast<size_t>(SlotTextLength(note))) == 0
            ? 1
            : 0;
  }
  return occurrence;
}

void ExpectOccurrences(const DayRecord& record, const DayNoteIds& ids, const std::string& what) {
  for (int s = 0; s < SlotsPerDay; ++s) {
    if (record.slots[s].category == kEmptySlot) continue;
    EXPECT_EQ(ids.occurrence[s], OccurrenceOf(record, s)) << what << ", slot " << s;
  }
}

TEST(CountOccurrences, NotesThatHashAlikeAreComparedInFull) {
  // Notes that differ in one part each from the first, and one that differs only in the bytes
  // beyond its length, which is the same note.
  const EntrySlot base = Note(1, 1968, "abc\x8a\xbf");
  EntrySlot stale = base;
  stale.text[10] = 'z';
  const EntrySlot pool[] = {base,
                            Note(2, 1968, "abc\x8a\xbf"),
                            Note(1, 1969, "abc\x8a\xbf"),
                            Note(1, 1968, "abc\x8a"),
                            Note(1, 1968, "abd\x8a\xbf"),
                            stale,
                            Note(200, -3, "")};
  constexpr int kPool = sizeof pool / sizeof pool[0];
  const uint64_t one_hash_for_all[] = {0, ~uint64_t{0}, uint64_t{1} << 63};
  std::mt19937 random(20);
  for (int round = 0; round < 2000; ++round) {
    DayRecord record{};
    int kinds[SlotsPerDay];
    for (int s = 0; s < SlotsPerDay; ++s) {
      kinds[s] = static_cast<int>(random() % (kPool + 2));
      if (kinds[s] < kPool) record.slots[s] = pool[kinds[s]];
    }
    DayNoteIds ids{};
    IdentifyDayNotes(record, &ids);
    ExpectOccurrences(record, ids, "the notes' own hashes");
    // Every note with the same hash, from places at the table's end and start.
    for (const uint64_t hash : one_hash_for_all) {
      for (uint64_t& h : ids.hash) h = hash;
      CountOccurrences(record, &ids);
      ExpectOccurrences(record, ids, "one hash " + std::to_string(hash));
    }
    // Different notes alike in pairs of hashes, the same note always with its own.
    for (int s = 0; s < SlotsPerDay; ++s) ids.hash[s] = kinds[s] == 5 ? 0 : kinds[s] / 2;
    CountOccurrences(record, &ids);
    ExpectOccurrences(record, ids, "hashes alike in pairs");
    if (HasFailure()) break;
  }
  // A day of one note 20 times: 1 to 20.
  DayRecord record{};
  for (EntrySlot& slot : record.slots) slot = base;
  DayNoteIds ids{};
  IdentifyDayNotes(record, &ids);
  for (int s = 0; s < SlotsPerDay; ++s) EXPECT_EQ(ids.occurrence[s], s + 1);
}

std::string Event(const EntrySlot& slot, int day_index, int occurrence, const IcsStamp& stamp) {
  char out[kNoteEventCapacity];
  return std::string(out,
                     static_cast<size_t>(WriteNoteEvent(slot, day_index, occurrence, stamp, out)));
}

TEST(NoteEvent, TheLinesOfARunCarryItsStamp) {
  const EntrySlot notes[] = {Note(1, 1968, "abc"), Note(2, 2000, "leap"), Note(3, 1, "x"),
                             Note(7, 0, "\x80")};
  const int days[] = {BookDayIndex(5, 1), BookDayIndex(2, 29), BookDayIndex(12, 31), 0};
  const IcsStamp stamps[] = {IcsStampOf(1700000000), IcsStampOf(0), IcsStampOf(4107542399)};
  for (int n = 0; n < 4; ++n) {
    const std::string first = Event(notes[n], days[n], 2, stamps[0]);
    for (const IcsStamp& stamp : stamps) {
      const IcsEventLines lines = IcsEventLinesOf(stamp);
      char out[kNoteEventCapacity];
      const std::string event(out, static_cast<size_t>(WriteNoteEvent(
                                       notes[n], days[n], NoteHash(notes[n]), 2, lines, out)));
      EXPECT_EQ(event, Event(notes[n], days[n], 2, stamp));
      // Only the stamp differs from the event of another run.
      std::string expected = first;
      const size_t at = expected.find("\r\nDTSTAMP:") + 10;
      expected.replace(at, 16, stamp.text);
      EXPECT_EQ(event, expected);
    }
  }
  char uid[kNoteUidCapacity];
  const std::string name(uid, static_cast<size_t>(NoteUid(5, 1, NoteHash(notes[0]), 1, uid)));
  EXPECT_EQ(Event(notes[0], days[0], 1, stamps[0]),
            "BEGIN:VEVENT\r\nUID:" + name +
                "\r\nDTSTAMP:20231114T221320Z\r\nDTSTART;VALUE=DATE:19680501\r\n"
                "RRULE:FREQ=YEARLY\r\nSUMMARY:abc\r\nCATEGORIES:A\r\n"
                "TRANSP:TRANSPARENT\r\nEND:VEVENT\r\n");
}

IncomingNote storage[4];

TEST(NoteEvent, CharactersHeldTwiceAtTheFoldKeepTheirBytes) {
  // 30 double-byte characters, three octets each in UTF-8: the summary folds. One of them, at
  // each place in turn, is ≒ of NEC's row 13, ⅰ of NEC's selection or ∵ of IBM's extensions,
  // which UTF-8 gives back as ≒ of row 2, ⅰ and ∵ of IBM's extensions.
  for (const std::string twice : {"\x87\x90", "\xee\xef", "\xfa\x5b"}) {
    for (int place = 0; place < 30; ++place) {
      std::string text;
      for (int i = 0; i < 30; ++i) text += i == place ? twice : "\x8a\xbf";
      const EntrySlot slot = Note(1, 1968, text);
      const std::string event = Event(slot, 0, 1, IcsStampOf(0));
      std::string hex;
      for (const char c : text) {
        hex += kUpperHexDigits[static_cast<unsigned char>(c) >> 4];
        hex += kUpperHexDigits[c & 0xF];
      }
      std::string unfolded = event;
      for (size_t at; (at = unfolded.find("\r\n ")) != std::string::npos;) unfolded.erase(at, 3);
      EXPECT_NE(unfolded.find("\r\nX-KALVET-BYTES:" + hex + "\r\n"), std::string::npos) << place;
      const std::string calendar = std::string(kIcsCalendarHead) + event + kIcsCalendarTail;
      IncomingNotes notes{};
      notes.notes = storage;
      notes.capacity = 4;
      ReadIcsText(calendar.data(), static_cast<int64_t>(calendar.size()), notes);
      ASSERT_EQ(notes.count, 1);
      EXPECT_EQ(std::string(notes.notes[0].slot.text, notes.notes[0].slot.text_length), text);
      // Without it, the summary alone.
      text.replace(static_cast<size_t>(2 * place), 2, "\x8a\xbf");
      EXPECT_EQ(Event(Note(1, 1968, text), 0, 1, IcsStampOf(0)).find("X-KALVET-BYTES"),
                std::string::npos);
    }
  }
}

}  // namespace
