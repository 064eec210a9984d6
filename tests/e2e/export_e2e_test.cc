// kalvet-export through the real executable: the three formats byte by byte, the days of a
// window, the character sets, a book it cannot read, its output failing, and the lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "companion_support.h"

namespace kalvet_test {
namespace {

// A book of four days, crafted byte by byte, with what kalvet itself never writes as well: an
// empty slot among the notes, a damaged category, a year of five digits, a length byte above 60.
std::string CraftedBook() {
  // Sixty bytes is all the text a slot can hold: 64 bytes less four for category, year and length.
  // The length byte is then overwritten with 200, so a reader that trusted it would run on into
  // the next slot. The expected line shows 60 z's, which pins the length being cut to 60.
  std::string lengthy = Slot(1, 1, std::string(60, 'z'));
  lengthy[3] = static_cast<char>(200);
  std::string book = EmptyFile();
  // Records follow a calendar of 366 days counted from 0, so January 1 is record 0 at offset 0.
  book.replace(0, kRecordSize, RecordOf({Slot(1, 1968, "New Year")}));
  // January has 31 days and February 28 before its last, so February 29 is record 31 + 28 = 59.
  book.replace(59 * kRecordSize, kRecordSize, RecordOf({Slot(2, 2000, "leap")}));
  // May 1 is record 31 + 29 + 31 + 30 = 121. The first slot has category 0 and so is empty, though
  // its year and text are still there. With the empty slot in the middle it makes physical
  // position and shown number differ: the note of category 9 sits in the fifth slot and is listed
  // as 3. The other texts hold a lead byte cut off at the end, and a pair and a single byte that
  // have no character.
  book.replace(121 * kRecordSize, kRecordSize,
               RecordOf({
                   Slot(0, 1990, "gone"),
                   Slot(1, 1968, "\x92\x61\x90\xb6\x93\xfa \x89\xd4\x82\xf0\x94\x83\x82\xa4"),
                   Slot(3, 2020, "a,\"b\""),
                   kEmptySlot,
                   Slot(9, -5, "x"),
                   Slot(2, 12345, "ctl\t\x7f"),
                   Slot(1, 0, std::string(59, 'a') + "\x95"),
                   Slot(1, 7, "\x87\x40\x85\x40\x80"),
                   lengthy,
               }));
  // December 31 is record 365, the last one. Its text has a semicolon and a backslash, which
  // iCalendar must escape and CSV must leave alone.
  book.replace(365 * kRecordSize, kRecordSize, RecordOf({Slot(3, -999, "year end;x\\y")}));
  return book;
}

// What CraftedBook() gives as text, one element for each occupied slot. The order matters:
// DaysOfAWindow picks lines by index, so a note added in the middle shifts the numbers there. The
// number is padded to two columns and the year to four, and a year of five digits simply takes one
// more. A lead byte cut off at the end of a text is dropped, while 85 40 and 80 become one U+FFFD
// each.
const std::vector<std::string> kCraftedLines = {
    "01-01 A  1 1968 New Year",
    "02-29 B  1 2000 leap",
    "05-01 A  1 1968 誕生日 花を買う",
    "05-01 C  2 2020 a,\"b\"",
    "05-01 9  3   -5 x",
    "05-01 B  4 12345 ctl\u2409\u2421",
    "05-01 A  5    0 " + std::string(59, 'a'),
    "05-01 A  6    7 ①\uFFFD\uFFFD",
    "05-01 A  7    1 " + std::string(60, 'z'),
    "12-31 C  1 -999 year end;x\\y",
};

// The end also follows the last line, as in the files the program writes; an empty list gives an
// empty string.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// "05-01".
std::string MonthDay(int month, int day) {
  // Builds the digits by hand, so both numbers must lie between 0 and 99: month 5 gives '0' and
  // '5', month 12 gives '1' and '2'.
  return std::string{static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), '-',
                     static_cast<char>('0' + day / 10), static_cast<char>('0' + day % 10)};
}

// Each test starts with CraftedBook() as KALVET.DAT in a directory of its own. The class has the
// same name as the base's method, so inside it and its tests plain Export means the class; runs
// that may fail have to be written CompanionTest::Export.
class Export : public CompanionTest {
 protected:
  // SetBook asserts inside a helper, which returns from that helper only; because it is called
  // from SetUp, GoogleTest then leaves out the test body as well.
  void SetUp() override { SetBook(CraftedBook()); }

  // An export that must succeed silently; what it wrote.
  std::string Exported(std::vector<std::string> args = {}, const Env& env = {}) {
    // These checks are EXPECT and not ASSERT because a fatal assertion cannot be used in a
    // function that returns a value. After a failure the output is still returned, and the
    // caller's comparison shows it.
    const RunResult result = CompanionTest::Export(args, env);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
  }
};

// Compares the default run with the same run spelled out: format and file named, the option's
// value as a word of its own, and "--" before the file name. All three must give the same bytes.
TEST_F(Export, TextLinesInCalendarOrderNumberedAsTheListShowsThem) {
  const std::string before = Book();
  EXPECT_EQ(Exported(), Lines(kCraftedLines));
  EXPECT_EQ(Exported({"--format=text", "KALVET.DAT"}), Lines(kCraftedLines));
  EXPECT_EQ(Exported({"--format", "text", "--", "KALVET.DAT"}), Lines(kCraftedLines));
  EXPECT_EQ(Book(), before);
}

// The same notes as kCraftedLines, under a header and without padding. Only the field with a comma
// and quotes is quoted, each inner quote doubled: a,"b" becomes "a,""b""". A semicolon or a
// backslash needs no quotes.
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
  // CRLF ends every record, the last one too.
  EXPECT_EQ(Exported({"--format=csv"}), Lines(records, "\r\n"));
}

// Takes the calendar apart into events, sets the UIDs aside and compares the rest byte by byte,
// since the UIDs are checked by their properties and not by a fixed value.
TEST_F(Export, IcsEventsOneForEachNote) {
  // The stamp of every event is the book's last change.
  const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  // 1700000000 seconds after the epoch is 2023-11-14 22:13:20 UTC, the DTSTAMP that the event
  // lambda below expects. Without a fixed modification time the expected text would change with
  // every run.
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.File("KALVET.DAT").c_str(), times, 0), 0);
  const std::string ics = Exported({"--format=ics"});
  const std::string head =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//kalvet//kalvet-export 1.0.0//EN\r\n"
      "CALSCALE:GREGORIAN\r\n";
  ASSERT_EQ(ics.substr(0, head.size()), head);
  // END:VCALENDAR is 13 characters, and its CRLF makes 15.
  EXPECT_EQ(ics.substr(ics.size() - 15), "END:VCALENDAR\r\n");

  // Each event, its UID aside.
  std::vector<std::string> events;
  std::vector<std::string> uids;
  // Each search starts one past the last BEGIN found, so the loop ends when no further event
  // follows.
  for (size_t at = ics.find("BEGIN:VEVENT\r\n"); at != std::string::npos;
       at = ics.find("BEGIN:VEVENT\r\n", at + 1)) {
    // The 12 is the length of END:VEVENT with its CRLF, so the cut includes the event's last line
    // end.
    std::string event = ics.substr(at, ics.find("END:VEVENT\r\n", at) + 12 - at);
    const size_t uid = event.find("UID:");
    const size_t uid_end = event.find("\r\n", uid);
    uids.push_back(event.substr(uid + 4, uid_end - uid - 4));
    // Removes the whole UID line with its CRLF, so that what remains can equal the text built by
    // the event lambda.
    event.erase(uid, uid_end + 2 - uid);
    events.push_back(event);
  }
  // own: the properties that carry what the event cannot show, each with its line end.
  auto event = [](const std::string& start, const std::string& summary, const std::string& category,
                  const std::string& own = "") {
    // February 29 falls on the last day of February in every year.
    const std::string rule =
        start.substr(4) == "0229" ? "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1" : "FREQ=YEARLY";
    // The order of the properties is part of what is checked. The extra X-KALVET lines stand
    // between CATEGORIES and TRANSP, each bringing its own CRLF.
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
                // The 59 a's give 118 hex digits and the cut lead byte adds 95, so 120 in all.
                // X-KALVET-BYTES: is 15 characters, which leaves room for 60 digits in a line of
                // 75 octets; the other 58 and the 95 follow after CRLF and a space. The summary
                // drops the lead byte, and this property is where it survives.
                std::string hex;
                for (int i = 0; i < 59; ++i) hex += "61";
                return hex.substr(0, 60) + "\r\n " + hex.substr(60) + "95\r\n";
              }()),
      event("00070501", "SUMMARY:①\uFFFD\uFFFD", "A", "X-KALVET-BYTES:8740854080\r\n"),
      event("00010501", "SUMMARY:" + std::string(60, 'z'), "A"),
      event("00011231", "SUMMARY:year end\\;x\\\\y", "C", "X-KALVET-YEAR:-999\r\n"),
  };
  // Comparing whole vectors also checks the number and the order of the events.
  EXPECT_EQ(events, expected);
  for (size_t i = 0; i < uids.size(); ++i) {
    EXPECT_EQ(uids[i].substr(0, 7), "kalvet-");
    // Comparing each UID with the earlier ones covers every pair once.
    for (size_t k = 0; k < i; ++k) EXPECT_NE(uids[i], uids[k]);
  }
  // The same notes give the same UIDs another time.
  EXPECT_EQ(Exported({"--format=ics"}), ics);
}

// Undoes the line folding by hand, checking each physical line on the way, and then looks for the
// whole summaries and compares the UIDs of two identical notes.
TEST_F(Export, IcsTellsAlikeNotesOfADayApartAndFoldsLongJapaneseTexts) {
  // 30 kanji, 30 half-width katakana (three octets each in UTF-8), twice the same note.
  std::string kanji, katakana;
  // Each text fills the 60 bytes of a slot: 30 kanji of two bytes, or 60 katakana of one. In UTF-8
  // they grow to 90 and 180 octets, so neither summary fits in a line of 75.
  for (int i = 0; i < 30; ++i) kanji += "\x8a\xbf";
  for (int i = 0; i < 60; ++i) katakana += "\xb1";
  SetBook(FileWithDay(
      121, RecordOf({Slot(1, 1968, kanji), Slot(1, 1968, kanji), Slot(2, 1968, katakana)})));
  const std::string ics = Exported({"--format=ics"});
  std::vector<std::string> uids;
  std::string unfolded;
  size_t start = 0;
  // The end of the line is found in the condition and start moves past its CRLF, so after the loop
  // start is the position behind the last complete line.
  for (size_t end; (end = ics.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = ics.substr(start, end - start);
    // The limit of 75 octets leaves out the line break but counts the leading space of a
    // continuation line.
    EXPECT_LE(line.size(), 75u) << line;
    // Every line is whole UTF-8: no character is split between two.
    const std::string content = line[0] == ' ' ? line.substr(1) : line;
    EXPECT_FALSE(content.empty());
    // A byte of the form 10xxxxxx continues a UTF-8 character, so a line starting with one would
    // mean that the fold fell inside a character.
    EXPECT_NE(static_cast<unsigned char>(content[0]) & 0xC0, 0x80) << line;
    const auto last = static_cast<unsigned char>(content.back());
    // The last byte must be ASCII or a continuation byte; a lead byte here would have lost its
    // followers to the next line. A three-octet character cut after its second octet passes here
    // and is caught by the check of the next line's first byte.
    EXPECT_TRUE(last < 0x80 || (last & 0xC0) == 0x80) << line;
    if (line[0] == ' ') {
      // Only the one space that marks the fold is dropped; any further space would belong to the
      // text.
      unfolded += line.substr(1);
    } else {
      // Each logical line is put after a newline, so the searches below can demand a newline on
      // both sides and match only a complete summary.
      unfolded += "\n" + line;
    }
    if (line.rfind("UID:", 0) == 0) uids.push_back(line);
  }
  // Nothing may be left after the last CRLF, so the output has no unfinished line.
  EXPECT_EQ(start, ics.size());
  std::string kanji_utf8, katakana_utf8;
  for (int i = 0; i < 30; ++i) kanji_utf8 += "漢";
  for (int i = 0; i < 60; ++i) katakana_utf8 += "ｱ";
  EXPECT_NE(unfolded.find("\nSUMMARY:" + kanji_utf8 + "\n"), std::string::npos);
  EXPECT_NE(unfolded.find("\nSUMMARY:" + katakana_utf8 + "\n"), std::string::npos);
  // Fatal, because the lines below index the vector.
  ASSERT_EQ(uids.size(), 3u);
  // The two identical notes share everything but the last character of their UIDs; a counter, -1
  // and -2 in slot order, tells them apart.
  EXPECT_EQ(uids[0].substr(0, uids[0].size() - 1), uids[1].substr(0, uids[1].size() - 1));
  EXPECT_EQ(uids[0].substr(uids[0].size() - 2), "-1");
  EXPECT_EQ(uids[1].substr(uids[1].size() - 2), "-2");
}

TEST_F(Export, DaysOfAWindow) {
  const std::string lines = Lines(kCraftedLines);
  // Joins the chosen lines in the order given, not in calendar order, so a window that passes the
  // end of the year can be written as {9, 0}.
  auto of = [&](std::initializer_list<size_t> indexes) {
    std::string text;
    for (size_t i : indexes) text += kCraftedLines[i] + "\n";
    return text;
  };
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--from=0501"}, of({2, 3, 4, 5, 6, 7, 8})},
      {{"--from=1230", "--days=4"}, of({9, 0})},
      {{"--from", "1231", "--days", "2"}, of({9, 0})},
      {{"--from=0228", "--days=2"}, of({1})},
      {{"--from=0228", "--days=1"}, ""},
      {{"--from=0502", "--days=366"}, of({9, 0, 1, 2, 3, 4, 5, 6, 7, 8})},
      {{"--from=0101", "--days=100000"}, lines},
  };
  for (const auto& c : cases) EXPECT_EQ(Exported(c.args), c.out) << c.args[0];
}

// Since the text of every note is its own date, a wrong day shows up in the output by itself, and
// the expected lines can be computed from the clock.
TEST_F(Export, TheWeekAheadFromToday) {
  // Every day of the book holds one note, its own month and day.
  std::string book = EmptyFile();
  for (int index = 0; index < 366; ++index) {
    // The index of each month's first day in a year of 366 days; element 0 only makes the month
    // usable as the index.
    static const int kStarts[13] = {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    // Walks back to the last month that starts at or before the index. For 59, March starts at 60
    // and February at 31, so the month is 2 and the day 59 - 31 + 1 = 29. January starts at 0, so
    // the loop always stops there.
    int month = 12;
    while (kStarts[month] > index) --month;
    book.replace(static_cast<size_t>(index) * kRecordSize, kRecordSize,
                 RecordOf({Slot(1, 2000, MonthDay(month, index - kStarts[month] + 1))}));
  }
  SetBook(book);
  // The seven days from today in UTC; in a year without February 29 it is shown but not counted.
  auto expected = [] {
    const time_t now = time(nullptr);
    struct tm today {};
    // UTC matches the TZ given to the program below; with local time the two could disagree about
    // today.
    gmtime_r(&now, &today);
    const int year = today.tm_year + 1900;
    // The Gregorian rule: 2000 is a leap year, 2100 is not.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // February has 29 days here whatever the year, because the book always has a record for that
    // day.
    static const int kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = today.tm_mon + 1, day = today.tm_mday;
    std::string text;
    // The loop counts days, not lines. From February 26 of a common year it writes the 26th to the
    // 28th, the 29th uncounted, and March 1 to 4: eight lines for seven days.
    for (int counted = 0; counted < 7;) {
      text += MonthDay(month, day) + " A  1 2000 " + MonthDay(month, day) + "\n";
      if (!(month == 2 && day == 29 && !leap)) ++counted;
      if (++day > kDays[month]) {
        day = 1;
        // December gives 12 % 12 + 1 = 1, so the week goes on in January.
        month = month % 12 + 1;
      }
    }
    return text;
  };
  // The expected text is computed before and after the two runs. If the date changed in between,
  // it is unclear which day the program saw, so the results are dropped and the runs repeated.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string before = expected();
    const std::string out = Exported({"--from=today", "--days=7"}, {{"TZ", "UTC"}});
    // With --days alone the window must start today, just as with --from=today.
    const std::string alone = Exported({"--days=7"}, {{"TZ", "UTC"}});
    if (expected() != before) continue;  // midnight passed during the runs
    EXPECT_EQ(out, before);
    EXPECT_EQ(alone, before);
    break;
  }
}

TEST_F(Export, CharacterSetsOfTheLocaleOrNamed) {
  // The CP932 bytes of 文字, a space, ①, two half-width katakana and ～: characters of one and of two
  // bytes, some of which other character sets lack or encode differently.
  SetBook(FileWithDay(121, RecordOf({Slot(1, 1968, "\x95\xb6\x8e\x9a \x87\x40\xb6\xc5\x81\x60")})));
  const std::string prefix = "05-01 A  1 1968 ";
  EXPECT_EQ(Exported(), prefix + "文字 ①ｶﾅ～\n");
  // The C and POSIX locales do not reduce the output to ASCII; it is UTF-8 there as well.
  for (const char* locale : {"C", "POSIX"}) {
    EXPECT_EQ(Exported({}, {{"LC_ALL", locale}}), prefix + "文字 ①ｶﾅ～\n") << locale;
  }
  // Exported as CP932 the text has exactly the bytes stored in the book.
  const std::string cp932 = prefix + "\x95\xb6\x8e\x9a \x87\x40\xb6\xc5\x81\x60\n";
  // EUC-JP has no ①; its ～ is the one of JIS X 0212.
  const std::string euc = prefix + "\xca\xb8\xbb\xfa ?\x8e\xb6\x8e\xc5\x8f\xa2\xb7\n";
  EXPECT_EQ(Exported({"--encoding=CP932"}), cp932);
  // SHIFT_JIS is taken as CP932; ① is one of the characters that plain Shift_JIS does not have.
  EXPECT_EQ(Exported({"--encoding=SHIFT_JIS"}), cp932);
  if (!kBuiltinCharsetsOnly) {
    EXPECT_EQ(Exported({"--encoding=EUC-JP"}), euc);
  }
  // The name of the character set may be in lower case, and the CSV header and line ends stay as
  // they are in UTF-8.
  EXPECT_EQ(Exported({"--format=csv", "--encoding=cp932"}),
            "month,day,category,number,year,text\r\n5,1,A,1,1968,\x95\xb6\x8e\x9a \x87\x40\xb6"
            "\xc5\x81\x60\r\n");
  if (!kBuiltinCharsetsOnly) {
    // Each character that cannot be converted gives one question mark, not one for each of its
    // bytes: two for 文字 and four for the rest.
    EXPECT_EQ(Exported({"--encoding=ISO-8859-1"}), prefix + "?? ????\n");
  }
  const std::string ics_summary = "SUMMARY:文字 ①ｶﾅ～\r\n";
  EXPECT_NE(Exported({"--format=ics", "--encoding=utf8"}).find(ics_summary), std::string::npos);

  // The book's very last bytes: the text of the last slot of December 31, 60 bytes long.
  std::vector<std::string> full(19, Slot(1, 2000, "x"));
  // Nineteen notes before it put this one in the twentieth slot, whose end is 365 * 1280 + 20 * 64
  // = 468480, the size of the file. A read that stops short would lose part of the text.
  full.push_back(Slot(3, 2000, std::string(60, '\xb1')));
  SetBook(FileWithDay(365, RecordOf(full)));
  const std::string last = Exported({"--from=1231", "--encoding=CP932"});
  // 77 is 16 characters up to the text, 60 bytes of text and the newline.
  EXPECT_EQ(last.substr(last.size() - 77), "12-31 C 20 2000 " + std::string(60, '\xb1') + "\n");
  std::string katakana;
  for (int i = 0; i < 60; ++i) katakana += "ｱ";
  const std::string utf8 = Exported({"--from=1231"});
  // 17 is the same prefix and newline; the katakana take three octets each here, hence the size of
  // the string and not 60.
  EXPECT_EQ(utf8.substr(utf8.size() - 17 - katakana.size()), "12-31 C 20 2000 " + katakana + "\n");
  // The first book is needed again, because cp932 and euc, which the locales below are compared
  // with, describe its note.
  SetBook(FileWithDay(121, RecordOf({Slot(1, 1968, "\x95\xb6\x8e\x9a \x87\x40\xb6\xc5\x81\x60")})));

  const struct {
    const char* charmap;
    std::string out;
  } locales[] = {{"SHIFT_JIS", cp932}, {"EUC-JP", euc}};
  for (const auto& locale : locales) {
    if (kBuiltinCharsetsOnly && locale.out == euc) continue;
    const auto env = JapaneseEnv(locale.charmap);
    if (!env)
      KALVET_SKIP() << "cannot build the locale ja_JP." << locale.charmap << " with localedef";
    EXPECT_EQ(Exported({}, *env), locale.out) << locale.charmap;
    // iCalendar is UTF-8 whatever the locale.
    EXPECT_NE(Exported({"--format=ics"}, *env).find(ics_summary), std::string::npos);
  }
}

// Besides the contents, the modification time has to stay, since rewriting the book with the same
// bytes would leave Book() equal.
TEST_F(Export, ReadsAReadOnlyBookAndChangesNothing) {
  ASSERT_EQ(chmod(dir_.File("KALVET.DAT").c_str(), 0444), 0);
  const std::string before = Book();
  struct stat status_before {};
  ASSERT_EQ(stat(dir_.File("KALVET.DAT").c_str(), &status_before), 0);
  for (const char* format : {"--format=text", "--format=csv", "--format=ics"}) {
    // The last argument takes root's power over file permissions away; otherwise mode 0444 would
    // mean nothing when the tests run as root.
    const RunResult result = Companion(KALVET_EXPORT_BINARY, {format}, "", {}, true);
    EXPECT_EQ(result.status, 0) << format << result.err;
    EXPECT_NE(result.out, "") << format;
  }
  struct stat status_after {};
  ASSERT_EQ(stat(dir_.File("KALVET.DAT").c_str(), &status_after), 0);
  EXPECT_EQ(Book(), before);
  EXPECT_EQ(status_after.st_mtim.tv_sec, status_before.st_mtim.tv_sec);
  EXPECT_EQ(status_after.st_mtim.tv_nsec, status_before.st_mtim.tv_nsec);
}

TEST_F(Export, NotADayBook) {
  // 128000 bytes are exactly 100 records, so whole records alone do not make a day book: the full
  // 366 * 1280 = 468480 bytes are required.
  ASSERT_TRUE(WriteFileBytes(dir_.File("short.dat"), EmptyFile().substr(0, 128000)));
  ASSERT_EQ(mkdir(dir_.File("folder").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFileBytes(dir_.File("secret.dat"), EmptyFile()));
  // Mode 0 denies reading even to the owner. Root would pass all the same, which is why the runs
  // below are made without its capabilities.
  ASSERT_EQ(chmod(dir_.File("secret.dat").c_str(), 0), 0);
  ASSERT_TRUE(WriteFileBytes(dir_.File("long.dat"), EmptyFile() + "more"));
  const struct {
    const char* file;
    std::string err;
  } cases[] = {
      {"missing.dat", "kalvet-export: missing.dat: cannot open: no such file\n"},
      {"nowhere/KALVET.DAT", "kalvet-export: nowhere/KALVET.DAT: cannot open: no such file\n"},
      {"short.dat",
       "kalvet-export: short.dat: not a day book: 128000 bytes, where a day book has 468480\n"},
      {"folder", "kalvet-export: folder: not a day book: not a regular file\n"},
      {"secret.dat", "kalvet-export: secret.dat: cannot open: permission denied\n"},
  };
  for (const auto& c : cases) {
    const RunResult result =
        Companion(KALVET_EXPORT_BINARY, {"--format=csv", c.file}, "", {}, true);
    EXPECT_EQ(result.status, 1) << c.file;
    EXPECT_EQ(result.err, c.err) << c.file;
    // CSV would begin with a header, so empty output shows that nothing is written before the book
    // has been opened and checked.
    EXPECT_EQ(result.out, "") << c.file;
  }
  // A longer book is read as kalvet reads it.
  EXPECT_EQ(Exported({"long.dat"}), "");
  // Without a name: KALVET.DAT, here none.
  ASSERT_EQ(unlink(dir_.File("KALVET.DAT").c_str()), 0);
  const RunResult result = CompanionTest::Export();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-export: KALVET.DAT: cannot open: no such file\n");
}

// The static build converts CP932 and UTF-8 alone, and says so for a set named or the locale's:
// the one named is a wrong command line for it, the locale's (by its usual name) is not.
TEST_F(Export, CharacterSetsBeyondTheBuiltInTables) {
  SetBook(FileWithDay(121, RecordOf({Slot(1, 1968, "\x95\xb6")})));
  // An entry is a command line and an environment. An entry without arguments needs at least two
  // variables, with LC_ALL second, because the trace below reads env[1].
  std::vector<std::pair<std::vector<std::string>, Env>> runs = {{{"--encoding=EUC-JP"}, {}}};
  if (const auto env = JapaneseEnv("EUC-JP")) runs.push_back({{}, *env});
  if (const auto dir = EucJpLocaleDir()) {
    // This locale spells its character set eucJP, yet the message expected below says EUC-JP, as
    // for the others.
    runs.push_back({{}, {{"LOCPATH", *dir}, {"LC_ALL", "ja_JP.eucJP"}, {"LANGUAGE", "C"}}});
  }
  for (const auto& [args, env] : runs) {
    SCOPED_TRACE(args.empty() ? env[1].second : args[0]);
    const RunResult result = CompanionTest::Export(args, env);
    if (kBuiltinCharsetsOnly) {
      const bool named = !args.empty();
      // Status 2 goes with a wrong command line and its hint at --help; status 1 goes with a
      // failure that no other arguments caused.
      EXPECT_EQ(result.status, named ? 2 : 1);
      EXPECT_EQ(result.err,
                "kalvet-export: " + NotConverted("EUC-JP") +
                    (named ? "\nTry 'kalvet-export --help' for more information.\n" : "\n"));
      EXPECT_EQ(result.out, "");
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      // The same character in EUC-JP: the 95 B6 stored in the book comes out as CA B8.
      EXPECT_EQ(result.out, "05-01 A  1 1968 \xca\xb8\n");
    }
  }
}

// Every case must end with status 2, its message, the hint at --help and no output. --book counts
// as the FILE, so a second name is refused whichever of the two comes first. --bom takes no value,
// so --bom=yes is an unknown option. --from needs exactly four digits that name a day: 501 is too
// short, and 0230 is in no year.
TEST_F(Export, WrongCommandLines) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--format=xml"}, "unknown format 'xml': one of text, csv, ics, json"},
      {{"--format"}, "option '--format' needs a value"},
      {{"--from=0230"}, "--from=0230: not a day of the year (MMDD, or today)"},
      {{"--from=501"}, "--from=501: not a day of the year (MMDD, or today)"},
      {{"--days=0"}, "--days=0: not a number of days from 1 on"},
      {{"--days=7x"}, "--days=7x: not a number of days from 1 on"},
      {{"--encoding=NO-SUCH-SET"},
       kBuiltinCharsetsOnly ? NotConverted("NO-SUCH-SET") : "unknown character set 'NO-SUCH-SET'"},
      {{"--encoding=UTF-16"},
       kBuiltinCharsetsOnly ? NotConverted("UTF-16")
                            : "character set 'UTF-16' does not write ASCII as ASCII"},
      {{"--format=ics", "--encoding=CP932"}, "--encoding=CP932: ics is always written in UTF-8"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"-f", "csv"}, "unknown option '-f'"},
      {{"a.dat", "b.dat"}, "more than one FILE: 'b.dat'"},
      {{"--bom", "--encoding=CP932"}, "--bom: a byte order mark is for UTF-8, not for CP932"},
      {{"--format=ics", "--bom"}, "--bom: ics is written without a byte order mark"},
      {{"--format=json", "--encoding=EUC-JP"},
       "--encoding=EUC-JP: json is always written in UTF-8"},
      {{"--format=json", "--bom"}, "--bom: json is written without a byte order mark"},
      {{"--book=a", "b"}, "more than one FILE: 'b'"},
      {{"a", "--book=b"}, "more than one FILE: 'b'"},
      {{"--bom=yes"}, "unknown option '--bom=yes'"},
  };
  const std::string before = Book();
  for (const auto& c : cases) {
    const RunResult result = CompanionTest::Export(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, "kalvet-export: " + c.message +
                              "\nTry 'kalvet-export --help' for more information.\n");
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(Book(), before);
  const RunResult help = CompanionTest::Export({"--help"});
  EXPECT_EQ(help.status, 0);
  // Compares just the 20 characters of "Usage: kalvet-export", so the rest of the help can change
  // freely.
  EXPECT_EQ(help.out.substr(0, 20), "Usage: kalvet-export");
  const RunResult short_help = CompanionTest::Export({"-h"});
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(short_help.out, help.out);
  // A file named like an option follows "--".
  EXPECT_EQ(CompanionTest::Export({"--", "-h"}).err,
            "kalvet-export: -h: cannot open: no such file\n");
  const RunResult version = CompanionTest::Export({"--version"});
  EXPECT_EQ(version.out, "kalvet-export (kalvet) 1.0.0\n");
}

TEST_F(Export, FormatNamesInAnyCaseAndAByteOrderMark) {
  const std::string csv = Exported({"--format=csv"});
  for (const char* name : {"CSV", "Csv", "cSv"}) EXPECT_EQ(Exported({"--format", name}), csv);
  EXPECT_EQ(Exported({"--format=TEXT"}), Lines(kCraftedLines));
  // EF BB BF is U+FEFF in UTF-8. It stands once, before the CSV header, and the rest equals the
  // output without the option.
  EXPECT_EQ(Exported({"--format=csv", "--bom"}), "\xEF\xBB\xBF" + csv);
  EXPECT_EQ(Exported({"--bom", "--encoding=utf8"}), "\xEF\xBB\xBF" + Lines(kCraftedLines));
}

TEST_F(Export, ControlBytesOutsideUtf8AreQuestionMarks) {
  // The length is given because the text contains a zero byte, where a plain C string would end.
  SetBook(FileWithDay(121, RecordOf({Slot(1, 1968, std::string("a\tb\0\r\n\x7f", 7))})));
  // In UTF-8 a control byte is shown by its control picture, U+2400 plus the byte: a tab, 09,
  // gives U+2409. 7F has its own, U+2421. So a line break within a note does not break the line of
  // output.
  EXPECT_EQ(Exported(), "05-01 A  1 1968 a\u2409b\u2400\u240D\u240A\u2421\n");
  // These sets have no control pictures, so each of the five control bytes becomes one question
  // mark.
  EXPECT_EQ(Exported({"--encoding=CP932"}), "05-01 A  1 1968 a?b????\n");
  if (!kBuiltinCharsetsOnly) {
    EXPECT_EQ(Exported({"--encoding=EUC-JP"}), "05-01 A  1 1968 a?b????\n");
  }
  // The field is quoted although only question marks are left of the control bytes. The tab and 7F
  // in CsvAsRfc4180HasIt bring no quotes; this text also holds a zero byte and a line break.
  EXPECT_EQ(Exported({"--format=csv", "--encoding=CP932"}),
            "month,day,category,number,year,text\r\n5,1,A,1,1968,\"a?b????\"\r\n");
}

TEST_F(Export, MessagesInJapanese) {
  if (!KALVET_HAVE_CATALOGUES) {
    KALVET_SKIP() << "no message catalogue: msgfmt (Debian: gettext) was missing at configure time";
  }
  const auto env = JapaneseEnv("UTF-8");
  if (!env) KALVET_SKIP() << "cannot build the locale ja_JP.UTF-8 with localedef";
  RunResult result = CompanionTest::Export({"missing.dat"}, *env);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-export: missing.dat: 開けません: ファイルがありません\n");
  result = CompanionTest::Export({"--days=0"}, *env);
  EXPECT_EQ(result.status, 2);
  // The wording of the translation is left open: the option and the command for help must be
  // there, and the English text must not.
  EXPECT_NE(result.err.find("--days=0: "), std::string::npos);
  EXPECT_NE(result.err.find("kalvet-export --help"), std::string::npos);
  EXPECT_EQ(result.err.find("not a number"), std::string::npos) << result.err;
  // In the locale's character set.
  const auto sjis = JapaneseEnv("SHIFT_JIS");
  if (!sjis) KALVET_SKIP() << "cannot build the locale ja_JP.SHIFT_JIS with localedef";
  result = CompanionTest::Export({"missing.dat"}, *sjis);
  EXPECT_EQ(result.err,
            "kalvet-export: missing.dat: \x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1: "
            "\x83t\x83@\x83"
            "C\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n");
}

// The same message in Japanese (UTF-8 and CP932) and in English.
const std::string kMissingInJapanese =
    "kalvet-export: missing.dat: 開けません: ファイルがありません\n";
// The literal is split before the C because a hex escape takes in every hex digit that follows:
// \x83C would be read as one escape. The J after \x8a is no hex digit and needs no split.
const std::string kMissingInCp932 =
    "kalvet-export: missing.dat: \x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1: "
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";
const std::string kMissingInEnglish = "kalvet-export: missing.dat: cannot open: no such file\n";

// With no variable set, the programs find their catalogues beside themselves: in the build tree
// (locale/ beside them) and as installed (bin/../share/locale), also when started through a link
// elsewhere. KALVET_LOCALEDIR names another directory. (The static build has its messages inside:
// StaticMessagesWithoutLocaleFiles.)
TEST_F(Export, CataloguesBesideTheProgram) {
  if (kBuiltinCharsetsOnly) return;
  if (!KALVET_HAVE_CATALOGUES) {
    KALVET_SKIP() << "no message catalogue: msgfmt (Debian: gettext) was missing at configure time";
  }
  const auto locale = JapaneseLocaleDir("UTF-8");
  if (!locale) KALVET_SKIP() << "cannot build the locale ja_JP.UTF-8 with localedef";
  namespace fs = std::filesystem;
  const fs::path prefix = dir_.path() + "/prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/locale/ja/LC_MESSAGES");
  // A copy and not a link, so that the program's own path lies in prefix/bin and the search for
  // bin/../share/locale starts there.
  fs::copy_file(KALVET_EXPORT_BINARY, prefix / "bin/kalvet-export");
  fs::copy_file(std::string(KALVET_CATALOGUE_DIR) + "/ja/LC_MESSAGES/kalvet.mo",
                prefix / "share/locale/ja/LC_MESSAGES/kalvet.mo");
  fs::create_directories(dir_.path() + "/links");
  // No share/locale lies next to the links directory, so this case finds its messages only if the
  // link is followed to the program itself.
  fs::create_symlink(prefix / "bin/kalvet-export", dir_.path() + "/links/kalvet-export");
  // An empty directory for KALVET_LOCALEDIR. English is expected with it, so the variable replaces
  // the catalogue beside the program and does not fall back on it.
  fs::create_directories(dir_.path() + "/empty");

  const struct {
    const char* name;
    std::string program;
    std::string localedir;  // KALVET_LOCALEDIR, "" as if unset
    std::string err;
  } cases[] = {
      {"the build tree", KALVET_EXPORT_BINARY, "", kMissingInJapanese},
      {"installed", (prefix / "bin/kalvet-export").string(), "", kMissingInJapanese},
      {"through a link", dir_.path() + "/links/kalvet-export", "", kMissingInJapanese},
      {"the variable first", KALVET_EXPORT_BINARY, dir_.path() + "/empty", kMissingInEnglish},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In gettext a LANGUAGE list goes before the locale's own language; the empty value keeps any
    // such list out of these runs.
    const RunResult result = Companion(c.program, {"missing.dat"}, "",
                                       {{"LOCPATH", *locale},
                                        {"LC_ALL", "ja_JP.UTF-8"},
                                        {"LANGUAGE", ""},
                                        {"KALVET_LOCALEDIR", c.localedir}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
  }
}

// The static programs carry their messages: chosen by the locale's name (as gettext chooses),
// with no locale and no catalogue on the system. (The other builds load catalogues:
// CataloguesBesideTheProgram.)
TEST_F(Export, StaticMessagesWithoutLocaleFiles) {
  if (!kBuiltinCharsetsOnly) return;
  const std::string nothing = dir_.path() + "/nothing";
  ASSERT_TRUE(std::filesystem::create_directory(nothing));
  // LC_MESSAGES goes before LANG. A LANGUAGE list is taken in order, so fr:ja reaches Japanese
  // while fr alone ends in English, and it has no effect under C.UTF-8. The modifier in
  // ja_JP.utf8@mod is ignored. jam_JM begins with the same two letters as ja but is another
  // language, so comparing a prefix would not do.
  const struct {
    Env env;
    std::string err;
  } cases[] = {
      {{{"LC_ALL", "ja_JP.UTF-8"}}, kMissingInJapanese},
      {{{"LC_ALL", "ja_JP.SJIS"}}, kMissingInCp932},
      {{{"LC_ALL", "ja_JP.utf8@mod"}}, kMissingInJapanese},
      {{{"LANG", "ja_JP.UTF-8"}}, kMissingInJapanese},
      {{{"LANG", "C"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, kMissingInJapanese},
      {{{"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", "fr:ja"}}, kMissingInJapanese},
      {{{"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", "C"}}, kMissingInEnglish},
      {{{"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", "fr"}}, kMissingInEnglish},
      {{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "ja"}}, kMissingInEnglish},
      {{{"LANG", "C"}}, kMissingInEnglish},
      {{{"LC_ALL", "de_DE.UTF-8"}}, kMissingInEnglish},
      {{{"LC_ALL", "jam_JM.UTF-8"}}, kMissingInEnglish},
  };
  for (const auto& c : cases) {
    // Every variable that can choose the language starts empty, so that none comes in from
    // outside. LC_ALL has to be in the list even when empty: RunChecked adds C.UTF-8 when it finds
    // no LC_ALL, and that would override the cases that set only LANG.
    Env env = {{"LOCPATH", nothing}, {"KALVET_LOCALEDIR", nothing},
               {"LC_ALL", ""},       {"LC_MESSAGES", ""},
               {"LC_CTYPE", ""},     {"LANG", ""},
               {"LANGUAGE", ""}};
    std::string trace;
    for (const auto& [name, value] : c.env) {
      for (auto& variable : env) {
        // Changes the entry in place; a name that is not in the list above would be dropped
        // without notice, so a case with a new variable needs it added there.
        if (variable.first == name) variable.second = value;
      }
      trace += name + "=" + value + " ";
    }
    SCOPED_TRACE(trace);
    const RunResult result = CompanionTest::Export({"missing.dat"}, env);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
  }
  // The longest message, the help, in CP932 too.
  const RunResult help = CompanionTest::Export(
      {"--help"}, {{"LOCPATH", nothing}, {"LC_ALL", "ja_JP.SJIS"}, {"LANGUAGE", ""}});
  EXPECT_EQ(help.status, 0);
  // The heading is 6 bytes in CP932, and with ": " and the program's name that makes 21.
  EXPECT_EQ(help.out.substr(0, 21), "\x8eg\x82\xa2\x95\xfb: kalvet-export");
  EXPECT_NE(help.out.find("\n  --bom "), std::string::npos);
}

TEST_F(Export, FailingAndClosedOutput) {
  // A full disk is a failure; a reader that has gone after the first line is none.
  RunOptions options;
  options.program = "/bin/sh";
  // The word after the script becomes its $0, so the program's path needs no quoting inside the
  // script. Every write to /dev/full fails for lack of space.
  options.args = {"-c", "\"$0\" >/dev/full", KALVET_EXPORT_BINARY};
  options.dir = dir_.path();
  options.terminal = false;
  RunResult result = RunChecked(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-export: standard output: no space left on the device\n");

  std::string many = EmptyFile();
  std::vector<std::string> slots(20, Slot(1, 2000, std::string(60, 'n')));
  // Fills all 7320 slots. At 77 bytes a line that is 563640 bytes, far more than a pipe holds by
  // default on Linux, so the program is still writing when head has left.
  for (size_t day = 0; day < 366; ++day)
    many.replace(day * kRecordSize, kRecordSize, RecordOf(slots));
  SetBook(many);
  // The status of a pipeline is that of its last command, here head, so the program's own status
  // and messages go to files in the book's directory and are read from there.
  options.args = {"-c", "(\"$0\"; echo $? >status) 2>err | head -n 1", KALVET_EXPORT_BINARY};
  result = RunChecked(options);
  EXPECT_EQ(result.out, "01-01 A  1 2000 " + std::string(60, 'n') + "\n");
  // The status is 0, so the broken pipe neither killed the program by SIGPIPE nor counted as a
  // failed write.
  EXPECT_EQ(File("status"), "0\n");
  EXPECT_EQ(File("err"), "");

  // Started with standard output closed.
  options.args = {"-c", "\"$0\" >&-", KALVET_EXPORT_BINARY};
  result = RunChecked(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-export: standard output: bad file descriptor\n");
}

TEST_F(Export, WaitsBehindAnAddAndTheBreakKeyEndsTheWait) {
  // Another run holds the book, as an add would: the export says so once and waits.
  {
    // The braces end this holder's life before the second part takes a lock of its own on the same
    // file.
    LockHolder other_run(dir_.File("KALVET.DAT"));
    RunOptions options;
    options.program = KALVET_EXPORT_BINARY;
    options.dir = dir_.path();
    options.terminal = false;
    // The order is what makes the test reliable: the lock is released only after the kernel lists
    // a process waiting for it. Released earlier, the export might never have to wait and would
    // print no notice.
    options.steps = {WaitForLockWaiter(dir_.File("KALVET.DAT")), other_run.ReleaseStep()};
    const RunResult result = RunChecked(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, Lines(kCraftedLines));
    EXPECT_EQ(result.err,
              "kalvet-export: KALVET.DAT: waiting for another kalvet to finish with it\n");
  }
  // Ctrl-C on the terminal ends the wait at once, with the status of the interrupt.
  const LockHolder other_run(dir_.File("KALVET.DAT"));
  RunOptions options;
  options.program = KALVET_EXPORT_BINARY;
  options.args = {"--format=csv"};
  options.dir = dir_.path();
  // 03 is the character of Ctrl-C, which the terminal turns into SIGINT. It is sent only once the
  // export is blocked on the lock, so it is the wait that gets interrupted and not the start of
  // the program.
  options.steps = {WaitForLockWaiter(dir_.File("KALVET.DAT")), Send("\x03")};
  const RunResult result = RunChecked(options);
  // SIGINT is 2, so the status is 130, the value a shell reports for a command ended by that
  // signal.
  EXPECT_EQ(result.status, 128 + SIGINT);
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace kalvet_test
