/*
 * Runs small CSV texts through ReadCsvText and checks which spellings of a field become a note,
 * and with what value. The table tests share ReadLine, which puts one record under a header and
 * reduces the outcome to a Read; the fields not under test hold valid values, so a refusal comes
 * from the spelling tried. The last test calls ReadCsvText directly, since it checks the character
 * set handed back.
 */
#include "companion/readers/import_csv.h"

#include <gtest/gtest.h>

#include <string>

#include "companion/readers/import_report.h"
#include "store/calendar.h"

namespace {

struct Read {
  bool note;  // a note came in, and no problem
  int day_index;
  int category;
  int year;
};

// One CSV line of a note under a header, read as UTF-8.
Read ReadLine(const std::string& month, const std::string& day, const std::string& category,
              const std::string& year) {
  static IncomingNote notes[1];
  IncomingNotes incoming{};
  incoming.notes = notes;
  incoming.capacity = 1;
  // The fields go in unquoted, so a comma, quote or line end in one would change the record. The
  // header leaves out number, the one column it may lack.
  const std::string text =
      "month,day,category,year,text\n" + month + "," + day + "," + category + "," + year + ",x\n";
  ImportReport report{};
  const bool read = ReadCsvText({"test", text.data(), static_cast<int64_t>(text.size()), "UTF-8"},
                                incoming, report)
                        .read;
  // A refused field still leaves read true, since reading goes on after a bad record; the problem
  // count tells the refusal.
  if (!read || incoming.count != 1 || report.problems != 0) return {false, 0, 0, 0};
  const IncomingNote& note = notes[0];
  return {true, note.day_index, note.slot.category, SlotYear(note.slot)};
}

TEST(ImportCsv, Categories) {
  // "256" fails on its value, "1000" on its length and "01" on its leading zero.
  const struct {
    std::string field;
    int category;  // 0: refused
  } cases[] = {
      {"A", 1}, {"b", 2}, {"C", 3},  {"3", 3},  {"9", 9},    {"255", 255}, {"256", 0}, {"D", 0},
      {"", 0},  {"0", 0}, {"01", 0}, {"AB", 0}, {"1000", 0}, {" 1", 0},    {"-1", 0},  {"Ａ", 0},
  };
  for (const auto& c : cases) {
    const Read read = ReadLine("5", "1", c.field, "1968");
    EXPECT_EQ(read.note, c.category != 0) << c.field;
    if (read.note) {
      EXPECT_EQ(read.category, c.category) << c.field;
    }
  }
}

TEST(ImportCsv, MonthsAndDaysAsTheCommandLineReadsNumbers) {
  // One or two ASCII digits take the short path in NumberOf; "007", "+5" and "$1F" (16 + 15 = 31)
  // take the general one. February 29 passes whatever the year.
  const struct {
    std::string month;
    std::string day;
    int read_month;  // 0: refused
    int read_day;
  } cases[] = {
      {"5", "1", 5, 1},  {"05", "01", 5, 1}, {"12", "31", 12, 31}, {"007", "1", 7, 1},
      {" 5", "1", 5, 1}, {"+5", "1", 5, 1},  {"$5", "$1F", 5, 31}, {"2", "29", 2, 29},
      {"2", "30", 0, 0}, {"13", "1", 0, 0},  {"0", "1", 0, 0},     {"", "1", 0, 0},
      {"5x", "1", 0, 0}, {"5 ", "1", 0, 0},  {"５", "1", 0, 0},
  };
  for (const auto& c : cases) {
    const Read read = ReadLine(c.month, c.day, "A", "1968");
    EXPECT_EQ(read.note, c.read_month != 0) << c.month << "/" << c.day;
    if (read.note) {
      EXPECT_EQ(read.day_index, BookDayIndex(c.read_month, c.read_day)) << c.month << "/" << c.day;
    }
  }
}

TEST(ImportCsv, Years) {
  // "32768" fails the range check. So does "1999999999": its value stops growing at 199999, before
  // it could overflow.
  const struct {
    std::string field;
    bool note;
    int year;
  } cases[] = {
      {"1968", true, 1968},     {"0968", true, 968},      {"", true, 0},
      {"   ", true, 0},         {" 1968 ", true, 1968},   {"-5", true, -5},
      {"+32767", true, 32767},  {"-32768", true, -32768}, {"１９６８", true, 1968},
      {"－５", true, -5},       {"＋12", true, 12},       {"32768", false, 0},
      {"1999999999", false, 0}, {"19a8", false, 0},       {"-", false, 0},
      {"1 9", false, 0},        {"Ａ", false, 0},
  };
  for (const auto& c : cases) {
    const Read read = ReadLine("5", "1", "A", c.field);
    EXPECT_EQ(read.note, c.note) << c.field;
    if (read.note) {
      EXPECT_EQ(read.year, c.year) << c.field;
    }
  }
}

}  // namespace

// A set that cannot be read in is handed back with its name, for the run to end as it does for
// --encoding's; nothing is read by it.
TEST(ImportCsv, ASetThatCannotBeReadInIsHandedBack) {
  static IncomingNote notes[1];
  IncomingNotes incoming{};
  incoming.notes = notes;
  incoming.capacity = 1;
  ImportReport report{};
  const std::string text = "month,day,category,year,text\n5,1,A,2000,x\n";
  const ReadEnd end = ReadCsvText(
      {"test", text.data(), static_cast<int64_t>(text.size()), "NO-SUCH-SET"}, incoming, report);
  EXPECT_FALSE(end.read);
  EXPECT_EQ(end.charset_problem, CharsetProblem::kUnknown);
  EXPECT_STREQ(end.charset, "NO-SUCH-SET");
  EXPECT_EQ(incoming.count, 0);
  // The set fails to open before any record is parsed, so notes and report stay untouched and
  // serve the second reading too.
  EXPECT_EQ(report.problems, 0);
  // A UTF-8 byte order mark chooses UTF-8, whatever the locale's set.
  const std::string marked = "\xEF\xBB\xBF" + text;
  const ReadEnd utf8 = ReadCsvText(
      {"test", marked.data(), static_cast<int64_t>(marked.size()), nullptr}, incoming, report);
  EXPECT_TRUE(utf8.read);
  EXPECT_EQ(utf8.charset_problem, CharsetProblem::kNone);
  EXPECT_EQ(incoming.count, 1);
}
