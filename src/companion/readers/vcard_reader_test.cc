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
  // The notes of one contact say which date each is; a birthday alone is the name.
  EXPECT_EQ(NotesOf(notes), (std::vector<std::string>{"501 3 1968 Lee Ann (birthday)",
                                                      "612 3 2010 Lee Ann (anniversary)",
                                                      "520 3 0 Cher", "229 3 0 Kept"}));
  EXPECT_EQ(notes.skipped[kSkipContactNoDate], 1);
  EXPECT_EQ(notes.problem_count, 0);
  EXPECT_TRUE(LooksLikeVcard(cards.data(), static_cast<int64_t>(cards.size())));
}

// vCard 2.1 as phones and mail programs write it, and the dates of other address books.
TEST(VcardReader, PhonesAndMailProgramsCards) {
  const struct {
    std::string card;
    std::vector<std::string> notes;
  } cases[] = {
      // A Japanese phone: Shift_JIS, quoted-printable with a soft line break, a label it cannot
      // make out, the basic date form.
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=8E=52=93=63;="
       "\r\n"
       "=89=D4=8E=71;;;\r\nLABEL;ENCODING=QUOTED-PRINTABLE:=93=8C=\r\n=8B=9E\r\nBDAY:19800322\r\n"
       "END:VCARD\r\n",
       {"322 1 1980 \x8E\x52\x93\x63 \x89\xD4\x8E\x71"}},
      // iOS: CR CR LF; Apple's labelled dates.
      {"BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nFN:Mei\r\r\nitem1.X-ABDATE;type=pref:2010-06-12\r\r\n"
       "item1.X-ABLabel:_$!<Anniversary>!$_\r\r\nitem2.X-ABDATE:2015-09-01\r\r\n"
       "item2.X-ABLabel:Met\r\r\nEND:VCARD\r\r\n",
       {"612 1 2010 Mei (anniversary)", "901 1 2015 Mei (Met)"}},
      // Outlook and Evolution; ISO-8859-1 decoded.
      {"BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=ISO-8859-1:Jos\xE9\nX-MS-ANNIVERSARY:20010203\n"
       "END:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:Ann\nX-EVOLUTION-ANNIVERSARY:2002-03-04\n"
       "END:VCARD\n",
       {"203 1 2001 Jose (anniversary)", "304 1 2002 Ann (anniversary)"}},
      // The name is cut first, so that the word stays.
      {"BEGIN:VCARD\nFN:" + std::string(70, 'x') +
           "\nBDAY:2000-01-01\nANNIVERSARY:2001-01-01\n"
           "END:VCARD\n",
       {"101 1 2000 " + std::string(49, 'x') + " (birthday)",
        "101 1 2001 " + std::string(46, 'x') + " (anniversary)"}},
  };
  for (const auto& c : cases) {
    IncomingNotes notes = Fresh();
    ReadVcardText(c.card.data(), static_cast<int64_t>(c.card.size()), notes);
    EXPECT_EQ(NotesOf(notes), c.notes) << c.card;
    EXPECT_EQ(notes.problem_count, 0) << c.card;
  }
  // A card with dates but no name is skipped and counted.
  const std::string nameless = "BEGIN:VCARD\nVERSION:3.0\nBDAY:2000-01-01\nEND:VCARD\n";
  IncomingNotes notes = Fresh();
  ReadVcardText(nameless.data(), static_cast<int64_t>(nameless.size()), notes);
  EXPECT_EQ(notes.count, 0);
  EXPECT_EQ(notes.skipped[kSkipContactNoName], 1);
}

TEST(JsonReader, NotesWithEscapesAndEveryCategoryAndYear) {
  const std::string json =
      "\xEF\xBB\xBF [ {\"text\":\"a\\u0009\\\"\\\\\\ud83d\\ude00\",\"month\":1,\"day\":2,"
      "\"category\":\"A\",\"year\":0,\"number\":7,\"extra\":[1,{\"x\":null}]},\n"
      "{\"month\":2,\"day\":29,\"category\":65,\"year\":-32768,\"text\":\"\\u8a95\"} ]\n";
  IncomingNotes notes = Fresh();
  ReadJsonText(json.data(), static_cast<int64_t>(json.size()), notes);
  // Lines end as every reader's do.
  const std::string lines = "[\r{\"month\":13}\r\r\n,\n{\"month\":13}]";
  IncomingNotes counted = Fresh();
  ReadJsonText(lines.data(), static_cast<int64_t>(lines.size()), counted);
  ASSERT_EQ(counted.problem_count, 2);
  EXPECT_EQ(counted.problems[0].line, 2);
  EXPECT_EQ(counted.problems[1].line, 4);
  // U+1F600 has no CP932 form: it is stored as "?", and said.
  EXPECT_EQ(notes.problem_count, 0);
  ASSERT_EQ(notes.notice_count, 1);
  EXPECT_EQ(notes.notices[0].change, IncomingChange::kQuestionMark);
  EXPECT_EQ(notes.notices[0].code, 0x1F600u);
  EXPECT_EQ(NotesOf(notes),
            (std::vector<std::string>{"102 1 0 a\t\"\\?", "229 65 -32768 \x92\x61"}));
  EXPECT_TRUE(LooksLikeJson(json.data(), static_cast<int64_t>(json.size())));
}

}  // namespace
