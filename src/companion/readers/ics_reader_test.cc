#include "companion/readers/ics_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "companion/writers/ics_event.h"
#include "store/calendar.h"

namespace {

IncomingNote storage[64];

IncomingNotes Read(const std::string& text) {
  IncomingNotes notes{};
  notes.notes = storage;
  notes.capacity = 64;
  ReadIcsText(text.data(), static_cast<int64_t>(text.size()), notes);
  return notes;
}

// A note as "MMDD category year text[ cut]".
std::string Shown(const IncomingNote& note) {
  const BookDay day = BookDayOf(note.day_index);
  auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  const std::string head = two(day.month) + two(day.day) + " " +
                           std::to_string(note.slot.category) + " " +
                           std::to_string(SlotYear(note.slot)) + " ";
  return head + std::string(note.slot.text, note.slot.text_length) + (note.cut ? " cut" : "");
}

std::vector<std::string> NotesOf(const IncomingNotes& notes) {
  std::vector<std::string> shown;
  for (int i = 0; i < notes.count; ++i) shown.push_back(Shown(notes.notes[i]));
  return shown;
}

std::string Calendar(const std::string& events, const char* end = "\r\n") {
  std::string text = "BEGIN:VCALENDAR\nVERSION:2.0\n" + events + "END:VCALENDAR\n";
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

TEST(IcsReader, EventsOfOneDayBecomeNotesAndTheRestIsCounted) {
  const std::string events =
      "BEGIN:VTIMEZONE\nTZID:Asia/Tokyo\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
      "RRULE:FREQ=YEARLY;BYMONTH=1\nTZOFFSETFROM:+0900\nTZOFFSETTO:+0900\nEND:STANDARD\n"
      "END:VTIMEZONE\n"
      "BEGIN:VEVENT\nDTSTART;VALUE=DATE:19680501\nDTEND;VALUE=DATE:19680502\n"
      "RRULE:FREQ=YEARLY;UNTIL=20300501\nSUMMARY:Birth\n day\\, Ann\nUID:a@x\nEND:VEVENT\n"
      "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20000229\nRRULE:FREQ=YEARLY\nSUMMARY:leap\n"
      "CATEGORIES:Family,B\nEND:VEVENT\n"
      "BEGIN:VEVENT\nDTSTART;TZID=Asia/Tokyo:20240510T190000\n"
      "DTEND;TZID=Asia/Tokyo:20240510T220000\nSUMMARY:dinner\nBEGIN:VALARM\nACTION:DISPLAY\n"
      "DESCRIPTION:x\nTRIGGER:-PT15M\nEND:VALARM\nEND:VEVENT\n"
      "BEGIN:VEVENT\nDTSTART:20240506T100000Z\nRRULE:FREQ=WEEKLY;BYDAY=MO\nSUMMARY:meet\n"
      "END:VEVENT\n"
      "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20240801\nDTEND;VALUE=DATE:20240804\nSUMMARY:trip\n"
      "END:VEVENT\n"
      "BEGIN:VEVENT\nDTSTART:20231231T230000\nDURATION:PT1H\nSUMMARY:eve\nEND:VEVENT\n"
      "BEGIN:VEVENT\nDTSTART:20231231T230000\nDURATION:PT2H\nSUMMARY:late\nEND:VEVENT\n"
      "BEGIN:VEVENT\nSUMMARY:undated\nEND:VEVENT\n"
      "BEGIN:VTODO\nSUMMARY:task\nEND:VTODO\nBEGIN:VJOURNAL\nEND:VJOURNAL\n";
  // Every line end that producers write is one line end.
  for (const char* end : {"\r\n", "\n", "\r", "\r\r\n"}) {
    const IncomingNotes notes = Read(Calendar(events, end));
    // An event shorter than a day is a note of the day it starts, past midnight or not.
    EXPECT_EQ(NotesOf(notes), (std::vector<std::string>{"0501 1 1968 Birthday, Ann",
                                                        "0229 2 2000 leap", "0510 1 2024 dinner",
                                                        "1231 1 2023 eve", "1231 1 2023 late"}));
    EXPECT_EQ(notes.problem_count, 0);
    EXPECT_EQ(notes.skipped[kSkipOtherRepeat], 1);
    EXPECT_EQ(notes.skipped[kSkipSeveralDays], 1);
    EXPECT_EQ(notes.skipped[kSkipNoDate], 1);
    EXPECT_EQ(notes.skipped[kSkipTask], 1);
    EXPECT_EQ(notes.skipped[kSkipJournal], 1);
    EXPECT_EQ(std::string(notes.notes[0].uid, notes.notes[0].uid_length), "a@x");
  }
  // Extra dates repeat an event other than its rule does, with a yearly rule or none.
  const IncomingNotes extra = Read(Calendar(
      "BEGIN:VEVENT\nDTSTART;VALUE=DATE:19680501\nRRULE:FREQ=YEARLY\nRDATE;VALUE=DATE:19680601\n"
      "SUMMARY:a\nEND:VEVENT\n"
      "BEGIN:VEVENT\nDTSTART;VALUE=DATE:19680501\nRDATE;VALUE=DATE:19680601\nSUMMARY:b\n"
      "END:VEVENT\n"));
  EXPECT_EQ(extra.count, 0);
  EXPECT_EQ(extra.problem_count, 0);
  EXPECT_EQ(extra.skipped[kSkipOtherRepeat], 2);
}

TEST(IcsReader, EveryOccurrenceOnOneDayOfTheYearIsAYearlyNote) {
  const struct {
    const char* lines;
    bool note;
  } cases[] = {
      // A contacts' birthday calendar: one occurrence by its rule, the others as RDATEs.
      {"DTSTART;VALUE=DATE:19800322\nRRULE:FREQ=DAILY;COUNT=1\n"
       "RDATE;VALUE=DATE:19810322,19820322\nRDATE;VALUE=DATE:19830322\n",
       true},
      {"RDATE;VALUE=DATE:19810322\nDTSTART;VALUE=DATE:19800322\n", true},
      {"DTSTART;VALUE=DATE:19800322\nRRULE:FREQ=DAILY;COUNT=1\n"
       "RDATE;VALUE=DATE:19810322,19820322,19830322,19840322,19850323\n",
       false},
      {"DTSTART;VALUE=DATE:19800322\nRRULE:FREQ=DAILY;COUNT=2\n", false},
      {"DTSTART;VALUE=DATE:19800322\nRDATE;VALUE=PERIOD:19810322T000000Z/PT1H\n", false},
  };
  for (const auto& c : cases) {
    const IncomingNotes notes =
        Read(Calendar(std::string("BEGIN:VEVENT\n") + c.lines + "SUMMARY:Mei\nEND:VEVENT\n"));
    EXPECT_EQ(NotesOf(notes),
              c.note ? std::vector<std::string>{"0322 1 1980 Mei"} : std::vector<std::string>{})
        << c.lines;
    EXPECT_EQ(notes.skipped[kSkipOtherRepeat], c.note ? 0 : 1) << c.lines;
  }
}

TEST(IcsReader, BareComponentsNestedCalendarsCancelledEventsAndLineBreaks) {
  const std::string bare =
      "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20240501\r\nSUMMARY: A Guy Thing\\n\\n\r\n"
      "END:VEVENT\r\n";
  EXPECT_TRUE(LooksLikeIcs(bare.data(), static_cast<int64_t>(bare.size())));
  EXPECT_EQ(NotesOf(Read(bare)), std::vector<std::string>{"0501 1 2024 A Guy Thing"});
  const IncomingNotes nested = Read(Calendar(
      "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART;VALUE=DATE:20240502\nSUMMARY:inner\n"
      "END:VEVENT\nEND:VCALENDAR\n"
      "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20240503\nSTATUS:CANCELLED\nSUMMARY:off\nEND:VEVENT\n"
      "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20240504\nSUMMARY:Line\\Nbreak\nEND:VEVENT\n"));
  EXPECT_EQ(NotesOf(nested),
            (std::vector<std::string>{"0502 1 2024 inner", "0504 1 2024 Line break"}));
  EXPECT_EQ(nested.skipped[kSkipCancelled], 1);
  EXPECT_EQ(nested.problem_count, 0);
}

TEST(IcsReader, LongTextsAreCutAtACharacterAndFaultsHaveTheirLines) {
  std::string kanji;
  for (int i = 0; i < 40; ++i) kanji += "漢";
  IncomingNotes notes = Read(
      Calendar("BEGIN:VEVENT\nDTSTART;VALUE=DATE:20240101\nSUMMARY:a" + kanji + "\nEND:VEVENT\n"));
  ASSERT_EQ(notes.count, 1);
  EXPECT_TRUE(notes.notes[0].cut);
  EXPECT_EQ(notes.notes[0].slot.text_length, 59);
  // A character that CP932 lacks is its closest form, or "?", and said with its line.
  notes = Read(
      Calendar("BEGIN:VEVENT\nDTSTART;VALUE=DATE:20240101\nSUMMARY:Jos\xC3\xA9 \xF0\x9F\x98\x80\n"
               "END:VEVENT\nBEGIN:VEVENT\nDTSTART:2024\nEND:VEVENT\nBROKEN\n"));
  EXPECT_EQ(NotesOf(notes), std::vector<std::string>{"0101 1 2024 Jose ?"});
  ASSERT_EQ(notes.notice_count, 1);
  EXPECT_EQ(notes.notices[0].change, IncomingChange::kTransliterated);
  EXPECT_EQ(notes.notices[0].code, 0xE9u);
  EXPECT_EQ(notes.notices[0].line, 3);
  ASSERT_EQ(notes.problem_count, 2);
  EXPECT_EQ(notes.problems[0].fault, IncomingFault::kBadDate);
  EXPECT_EQ(notes.problems[1].fault, IncomingFault::kNoColon);
  notes = Read("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VTODO\r\n");
  EXPECT_EQ(notes.problem_count, 2);
  EXPECT_EQ(notes.problems[0].fault, IncomingFault::kUnmatchedEnd);
  EXPECT_EQ(notes.problems[1].fault, IncomingFault::kUnclosed);
}

// The lines as kalvet-export writes them read as any other: folded, in another case or with a
// name that only begins as theirs, each means what it says; the last line read, passed over or
// not, is where an unclosed event is said to end.
TEST(IcsReader, KalvetExportsLinesReadAsAnyOther) {
  struct Case {
    const char* lines;
    const char* note;
  } const kCases[] = {
      {"UID:a\nDTSTAMP:20270104T104757Z\nDTSTART;VALUE=DATE:19500101\nRRULE:FREQ=YEARLY\n"
       "SUMMARY:tea\nCATEGORIES:B\nTRANSP:TRANSPARENT\n",
       "0101 2 1950 tea"},
      {"UID:a\nDTSTAMP:20270104T\n 104757Z\nDTSTART;VALUE=DATE:1950\n 0102\nRRULE:FREQ=\n YEARLY\n"
       "SUMMARY:te\n a\nCATEGORIES:\n C\nTRANSP:\n TRANSPARENT\n",
       "0102 3 1950 tea"},
      {"dtstart;value=date:19500103\nSummary:tea\nCategories:B\n", "0103 2 1950 tea"},
      {"DTSTART;VALUE=DATE:19500104\nDTSTAMPS:x\nSUMMARY:tea\nCATEGORIES:C\nTRANSPX:x\n",
       "0104 3 1950 tea"},
  };
  for (const Case& c : kCases) {
    const IncomingNotes notes =
        Read(Calendar(std::string("BEGIN:VEVENT\n") + c.lines + "END:VEVENT\n"));
    EXPECT_EQ(NotesOf(notes), std::vector<std::string>{c.note}) << c.lines;
    EXPECT_EQ(notes.problem_count, 0) << c.lines;
  }
  for (const char* last : {"TRANSP:TRANSPARENT\n", "DTSTAMP:20270104T104757Z\n"}) {
    const IncomingNotes notes = Read(std::string("BEGIN:VEVENT\nSUMMARY:tea\n") + last);
    ASSERT_EQ(notes.problem_count, 1) << last;
    EXPECT_EQ(notes.problems[0].fault, IncomingFault::kUnclosed);
    EXPECT_EQ(notes.problems[0].line, 3) << last;
  }
}

// A summary that is no strict UTF-8 is a problem of its event, at its line, wherever the fault
// lies in a character of three bytes; the valid ones beside it are notes.
TEST(IcsReader, ASummaryThatIsNoUtf8IsAProblem) {
  const char* const kSummaries[] = {
      "\xE4\xBC\x9A\xE8\xAD\xB0",  // valid: two kanji
      "a\xED\xA0\x80",             // a surrogate
      "\xE0\x80\x80!",             // a longer form than needed
      "\xE3\x81",                  // a character cut at the end
      "\xE3\x41\x82",              // a trail byte that is none
      "\xEF\xBF\xBE",              // U+FFFE: a character, with no CP932 form
  };
  std::string events;
  for (const char* summary : kSummaries) {
    events += std::string("BEGIN:VEVENT\nDTSTART;VALUE=DATE:20240101\nSUMMARY:") + summary +
              "\nEND:VEVENT\n";
  }
  const IncomingNotes notes = Read(Calendar(events));
  EXPECT_EQ(NotesOf(notes),
            (std::vector<std::string>{"0101 1 2024 \x89\xEF\x8B\x63", "0101 1 2024 ?"}));
  ASSERT_EQ(notes.problem_count, 4);
  for (int i = 0; i < notes.problem_count; ++i) {
    EXPECT_EQ(notes.problems[i].fault, IncomingFault::kNotUtf8);
    EXPECT_EQ(notes.problems[i].line, 7 + 4 * i);
  }
}

// Every slot, written as kalvet's event and read back, is the same slot.
TEST(IcsReader, ReadsBackEveryNoteThatTheEventWriterWrites) {
  const struct {
    int day_index;
    SlotCategory category;
    int16_t year;
    std::string text;
  } slots[] = {
      {121, 1, 1968, "\x92\x61\x90\xb6\x93\xfa"},
      {59, 2, 2001, "leap in a common year"},
      {59, 3, 2000, "leap"},
      {0, 4, 0, "category 4, year 0"},
      {1, 65, -32768, "\t\r\n\x7f;,\\"},
      {2, 255, 32767, std::string(59, 'a') + "\x95"},
      {3, 1, 9999, "\x87\x40\x85\x40\x80"},
      // Characters that CP932 holds twice: ≒ of NEC's row 13 and 纊 of the IBM extensions.
      {5, 2, 1, "\x87\x90\xed\x40\xfa\x5c"},
      {4, 1, -1, ""},
      // Spaces at the ends, which a calendar's text drops; December 31 of the last year.
      {6, 1, 2000, "  spaced "},
      {365, 1, 9999, "the last day"},
  };
  for (const auto& s : slots) {
    EntrySlot slot{};
    slot.category = s.category;
    SetSlotYear(slot, s.year);
    slot.text_length = static_cast<uint8_t>(s.text.size());
    memcpy(slot.text, s.text.data(), s.text.size());
    char out[kNoteCalendarCapacity];
    const int length = WriteNoteCalendar(slot, s.day_index, 1, IcsStampOf(0), out);
    const IncomingNotes notes = Read(std::string(out, static_cast<size_t>(length)));
    ASSERT_EQ(notes.count, 1) << s.text;
    const IncomingNote& note = notes.notes[0];
    EXPECT_EQ(note.day_index, s.day_index) << s.text;
    EXPECT_EQ(note.slot.category, s.category) << s.text;
    EXPECT_EQ(SlotYear(note.slot), s.year) << s.text;
    EXPECT_EQ(std::string(note.slot.text, note.slot.text_length), s.text);
    EXPECT_EQ(std::string(note.uid, note.uid_length).substr(0, 7), "kalvet-");
  }
}

// A phone that keeps unknown properties but changes the SUMMARY, the DTSTART's year or the
// CATEGORIES beside kalvet's own X-KALVET-BYTES, X-KALVET-YEAR and X-KALVET-CATEGORY: the change
// wins; unchanged, kalvet's own properties still do.
TEST(IcsReader, AChangeOfTheStandardPropertyWinsOverKalvetsOwn) {
  // Written on day 121 (May 1): a cut note, a note of year 0, a note of category 7.
  const auto written = [](SlotCategory category, int16_t year, const std::string& text) {
    EntrySlot slot{};
    slot.category = category;
    SetSlotYear(slot, year);
    slot.text_length = static_cast<uint8_t>(text.size());
    memcpy(slot.text, text.data(), text.size());
    char out[kNoteCalendarCapacity];
    return std::string(out,
                       static_cast<size_t>(WriteNoteCalendar(slot, 121, 1, IcsStampOf(0), out)));
  };
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string cut = std::string(59, 'a') + "\x95";
  const std::string cut_event = written(1, 1990, cut);
  const std::string year_event = written(1, 0, "year zero");
  const std::string category_event = written(7, 1990, "seven");
  ASSERT_NE(cut_event.find("X-KALVET-BYTES:"), std::string::npos);
  ASSERT_NE(year_event.find("X-KALVET-YEAR:0\r\n"), std::string::npos);
  ASSERT_NE(category_event.find("X-KALVET-CATEGORY:7\r\n"), std::string::npos);
  const struct {
    const char* change;
    std::string text;
    std::string note;
  } cases[] = {
      {"none, cut", cut_event, "0501 1 1990 " + cut},
      {"SUMMARY", replaced(cut_event, "SUMMARY:" + std::string(59, 'a'), "SUMMARY:edited"),
       "0501 1 1990 edited"},
      {"none, year 0", year_event, "0501 1 0 year zero"},
      {"DTSTART's year", replaced(year_event, ":00010501", ":19990501"), "0501 1 1999 year zero"},
      {"none, category 7", category_event, "0501 7 1990 seven"},
      {"CATEGORIES to a letter", replaced(category_event, "CATEGORIES:7", "CATEGORIES:B"),
       "0501 2 1990 seven"},
      {"CATEGORIES removed", replaced(category_event, "CATEGORIES:7\r\n", ""), "0501 1 1990 seven"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NotesOf(Read(c.text)), std::vector<std::string>{c.note}) << c.change;
  }
}

}  // namespace
