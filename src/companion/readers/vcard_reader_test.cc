#include "companion/readers/vcard_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion/readers/json_reader.h"
#include "store/calendar.h"

namespace {

IncomingNote storage[16];

// Each note as "MMDD category year text".
std::vector<std::string> NotesOf(const IncomingNotes& notes) {
  std::vector<std::string> shown;
  for (int i = 0; i < notes.count; ++i) {
    const IncomingNote& note = notes.notes[i];
    const BookDay day = BookDayOf(note.day_index);
    shown.push_back(std::to_string(day.month * 100 + day.day) + " " +
                    std::to_string(note.slot.category) + " " + std::to_string(SlotYear(note.slot)) +
                    " " + std::string(note.slot.text, note.slot.text_length));
  }
  return shown;
}

IncomingNotes Fresh(SlotCategory category = 0) {
  IncomingNotes notes{};
  notes.notes = storage;
  notes.capacity = 16;
  notes.default_category = category;
  return notes;
}

TEST(VcardReader, BirthdaysAndAnniversariesWithTheContactsName) {
  const std::string cards =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nBDAY;VALUE=date:1968-05-01\r\n"
      "item1.X-ANNIVERSARY:2010-06-12\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\nVERSION:4.0\nFN:Cher\nBDAY:--0520\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:4.0\nFN:Year only\nBDAY:1968\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nFN:Kept\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-02-29\nEND:VCARD\n";
  IncomingNotes notes = Fresh(3);
  ReadVcardText(cards.data(), static_cast<int64_t>(cards.size()), notes);
  EXPECT_EQ(NotesOf(notes), (std::vector<std::string>{"501 3 1968 Lee Ann", "612 3 2010 Lee Ann",
                                                      "520 3 0 Cher", "229 3 0 Kept"}));
  EXPECT_EQ(notes.skipped[kSkipContactNoDate], 1);
  EXPECT_EQ(notes.problem_count, 0);
  EXPECT_TRUE(LooksLikeVcard(cards.data(), static_cast<int64_t>(cards.size())));
}

TEST(JsonReader, NotesWithEscapesAndEveryCategoryAndYear) {
  const std::string json =
      "\xEF\xBB\xBF [ {\"text\":\"a\\u0009\\\"\\\\\\ud83d\\ude00\",\"month\":1,\"day\":2,"
      "\"category\":\"A\",\"year\":0,\"number\":7,\"extra\":[1,{\"x\":null}]},\n"
      "{\"month\":2,\"day\":29,\"category\":65,\"year\":-32768,\"text\":\"\\u8a95\"} ]\n";
  IncomingNotes notes = Fresh();
  ReadJsonText(json.data(), static_cast<int64_t>(json.size()), notes);
  // U+1F600 has no CP932 form: the first note is a problem, the second comes in.
  ASSERT_EQ(notes.problem_count, 1);
  EXPECT_EQ(notes.problems[0].fault, IncomingFault::kNoCp932Form);
  EXPECT_EQ(NotesOf(notes), (std::vector<std::string>{"229 65 -32768 \x92\x61"}));
  EXPECT_TRUE(LooksLikeJson(json.data(), static_cast<int64_t>(json.size())));
}

}  // namespace
