// kalvet-export's three formats byte by byte: text lines in calendar order, CSV as RFC 4180 has it
// and an iCalendar event for each note, the format's name in any case and a byte order mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_fixture.h"

namespace kalvet_test {
namespace {

TEST_F(Export, TextLinesInCalendarOrderNumberedAsTheListShowsThem) {
  const std::string before = Book();
  EXPECT_EQ(Exported(), Lines(kCraftedLines));
  EXPECT_EQ(Exported({"--format=text", "KALVET.DAT"}), Lines(kCraftedLines));
  EXPECT_EQ(Exported({"--format", "text", "--", "KALVET.DAT"}), Lines(kCraftedLines));
  EXPECT_EQ(Book(), before);
}

TEST_F(Export, CsvAsRfc4180HasIt) {
  const std::vector<std::string> records = {
      "month,day,category,number,year,text",
      "1,1,A,1,1968,New Year",
      "2,29,B,1,2000,leap",
      "5,1,A,1,1968,誕生日 花を買う",
      "5,1,C,2,2020,\"a,\"\"b\"\"\"",
      "5,1,9,3,-5,x",
      "5,1,B,4,12345,ctl\u2409\u2421",
      "5,1,A,5,0," + std::string(59, 'a'),
      "5,1,A,6,7,①\uFFFD\uFFFD",
      "5,1,A,7,1," + std::string(60, 'z'),
      "12,31,C,1,-999,year end;x\\y",
  };
  EXPECT_EQ(Exported({"--format=csv"}), Lines(records, "\r\n"));
}

TEST_F(Export, IcsEventsOneForEachNote) {
  // The stamp of every event is the book's last change.
  const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.File("KALVET.DAT").c_str(), times, 0), 0);
  const std::string ics = Exported({"--format=ics"});
  const std::string head =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//kalvet//kalvet-export 1.0.0//EN\r\n"
      "CALSCALE:GREGORIAN\r\n";
  ASSERT_EQ(ics.substr(0, head.size()), head);
  EXPECT_EQ(ics.substr(ics.size() - 15), "END:VCALENDAR\r\n");

  // Each event, its UID aside.
  std::vector<std::string> events;
  std::vector<std::string> uids;
  for (size_t at = ics.find("BEGIN:VEVENT\r\n"); at != std::string::npos;
       at = ics.find("BEGIN:VEVENT\r\n", at + 1)) {
    std::string event = ics.substr(at, ics.find("END:VEVENT\r\n", at) + 12 - at);
    const size_t uid = event.find("UID:");
    const size_t uid_end = event.find("\r\n", uid);
    uids.push_back(event.substr(uid + 4, uid_end - uid - 4));
    event.erase(uid, uid_end + 2 - uid);
    events.push_back(event);
  }
  // own: the properties that carry what the event cannot show, each with its line end.
  auto event = [](const std::string& start, const std::string& summary, const std::string& category,
                  const std::string& own = "") {
    // February 29 falls on the last day of February in every year.
    const std::string rule =
        start.substr(4) == "0229" ? "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1" : "FREQ=YEARLY";
    return "BEGIN:VEVENT\r\nDTSTAMP:20231114T221320Z\r\nDTSTART;VALUE=DATE:" + start +
           "\r\nRRULE:" + rule + "\r\n" + summary + "\r\nCATEGORIES:" + category + "\r\n" + own +
           "TRANSP:TRANSPARENT\r\nEND:VEVENT\r\n";
  };
  const std::vector<std::string> expected = {
      event("19680101", "SUMMARY:New Year", "A"),
      event("20000229", "SUMMARY:leap", "B"),
      event("19680501", "SUMMARY:誕生日 花を買う", "A"),
      event("20200501", "SUMMARY:a\\,\"b\"", "C"),
      // No usable year: from year 1; beyond 9999 (a damaged book): from 9999. The year, a
      // category beyond C and bytes that UTF-8 cannot show come back from kalvet's own lines.
      event("00010501", "SUMMARY:x", "9", "X-KALVET-YEAR:-5\r\nX-KALVET-CATEGORY:9\r\n"),
      event("99990501", "SUMMARY:ctl\u2409\u2421", "B", "X-KALVET-YEAR:12345\r\n"),
      event(
          "00010501", "SUMMARY:" + std::string(59, 'a'), "A",
          "X-KALVET-YEAR:0\r\nX-KALVET-BYTES:" +
              [] {
                std::string hex;
                for (int i = 0; i < 59; ++i) hex += "61";
                return hex.substr(0, 60) + "\r\n " + hex.substr(60) + "95\r\n";
              }()),
      event("00070501", "SUMMARY:①\uFFFD\uFFFD", "A", "X-KALVET-BYTES:8740854080\r\n"),
      event("00010501", "SUMMARY:" + std::string(60, 'z'), "A"),
      event("00011231", "SUMMARY:year end\\;x\\\\y", "C", "X-KALVET-YEAR:-999\r\n"),
  };
  EXPECT_EQ(events, expected);
  for (size_t i = 0; i < uids.size(); ++i) {
    EXPECT_EQ(uids[i].substr(0, 7), "kalvet-");
    for (size_t k = 0; k < i; ++k) EXPECT_NE(uids[i], uids[k]);
  }
  // The same notes give the same UIDs another time.
  EXPECT_EQ(Exported({"--format=ics"}), ics);
}

TEST_F(Export, IcsTellsAlikeNotesOfADayApartAndFoldsLongJapaneseTexts) {
  // 30 kanji, 30 half-width katakana (three octets each in UTF-8), twice the same note.
  std::string kanji, katakana;
  for (int i = 0; i < 30; ++i) kanji += "\x8a\xbf";
  for (int i = 0; i < 60; ++i) katakana += "\xb1";
  SetBook(FileWithDay(
      121, RecordOf({Slot(1, 1968, kanji), Slot(1, 1968, kanji), Slot(2, 1968, katakana)})));
  const std::string ics = Exported({"--format=ics"});
  std::vector<std::string> uids;
  std::string unfolded;
  size_t start = 0;
  for (size_t end; (end = ics.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = ics.substr(start, end - start);
    EXPECT_LE(line.size(), 75u) << line;
    // Every line is whole UTF-8: no character is split between two.
    const std::string content = line[0] == ' ' ? line.substr(1) : line;
    EXPECT_FALSE(content.empty());
    EXPECT_NE(static_cast<unsigned char>(content[0]) & 0xC0, 0x80) << line;
    const auto last = static_cast<unsigned char>(content.back());
    EXPECT_TRUE(last < 0x80 || (last & 0xC0) == 0x80) << line;
    if (line[0] == ' ') {
      unfolded += line.substr(1);
    } else {
      unfolded += "\n" + line;
    }
    if (line.rfind("UID:", 0) == 0) uids.push_back(line);
  }
  EXPECT_EQ(start, ics.size());
  std::string kanji_utf8, katakana_utf8;
  for (int i = 0; i < 30; ++i) kanji_utf8 += "漢";
  for (int i = 0; i < 60; ++i) katakana_utf8 += "ｱ";
  EXPECT_NE(unfolded.find("\nSUMMARY:" + kanji_utf8 + "\n"), std::string::npos);
  EXPECT_NE(unfolded.find("\nSUMMARY:" + katakana_utf8 + "\n"), std::string::npos);
  ASSERT_EQ(uids.size(), 3u);
  EXPECT_EQ(uids[0].substr(0, uids[0].size() - 1), uids[1].substr(0, uids[1].size() - 1));
  EXPECT_EQ(uids[0].substr(uids[0].size() - 2), "-1");
  EXPECT_EQ(uids[1].substr(uids[1].size() - 2), "-2");
}

TEST_F(Export, FormatNamesInAnyCaseAndAByteOrderMark) {
  const std::string csv = Exported({"--format=csv"});
  for (const char* name : {"CSV", "Csv", "cSv"}) EXPECT_EQ(Exported({"--format", name}), csv);
  EXPECT_EQ(Exported({"--format=TEXT"}), Lines(kCraftedLines));
  EXPECT_EQ(Exported({"--format=csv", "--bom"}), "\xEF\xBB\xBF" + csv);
  EXPECT_EQ(Exported({"--bom", "--encoding=utf8"}), "\xEF\xBB\xBF" + Lines(kCraftedLines));
}

}  // namespace
}  // namespace kalvet_test
