// What the CSV import adds: each note as kalvet's own add puts it, from columns in any order, from
// a file or standard input, in the locale's character set or the one named, or as UTF-8 after a
// byte order mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import_fixture.h"

namespace kalvet_test {
namespace {

TEST_F(Import, AddsEachNoteAsKalvetAddsIt) {
  // The same book twice, with a deleted note's bytes in it: then the same notes added by kalvet
  // in one and by the import in the other. The files must be the same to the byte.
  const std::vector<std::string> before = {"A19680501:first", "C19700501:third",
                                           "B19690501:a long second note"};
  struct Note {
    std::string add;  // kalvet's word
    std::string csv;  // the same note as a CSV line
  };
  const std::vector<Note> notes = {
      {"B19900501:b", "5,1,B,,1990,b"},
      {"a19910501:lower case", "5,1,a,,1991,lower case"},
      {"C19920501:文字", "05,01,C,,1992,文字"},
      {"AXXXX0101:no year", "1,1,A,,,no year"},
      {"A00120102:full-width digits", "1,2,A,,１２,full-width digits"},
      {"A-0120102:full-width minus", "1,2,A,,－１２,full-width minus"},
      {"A  120103:spaces", "1,3,A,,  12,spaces"},
      {"A-9990104:", "1,4,A,,-999,"},
      // A text beyond 60 bytes is cut at a character: no lone lead byte, as kalvet's own cut
      // would leave.
      {"B20000229:" + std::string(59, 'a'), "2,29,B,,2000," + std::string(59, 'a') + "文字"},
      {"C20001231:" + std::string(70, 'y'), "12,31,C,,2000," + std::string(70, 'y')},
  };
  TempDir by_kalvet;
  for (TempDir* dir : {&dir_, &by_kalvet}) {
    ASSERT_EQ(RunChecked(dir->path(), {"NEW"}).status, 0);
    for (const std::string& add : before) ASSERT_EQ(RunChecked(dir->path(), {add}).status, 0);
    RunChecked(dir->path(), {"D0501,2"}, {WaitFor(kQuestion), WaitForKeyWait(), Send("y")});
  }
  std::string csv = kHeader;
  for (const Note& note : notes) {
    ASSERT_EQ(RunChecked(by_kalvet.path(), {note.add}).status, 0) << note.add;
    csv += note.csv + "\r\n";
  }
  const RunResult result = CompanionTest::Import(csv);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "kalvet-import: standard input:10: the text is longer than the 60 bytes of a note; "
            "its first 59 bytes are kept\n"
            "kalvet-import: standard input:11: the text is longer than the 60 bytes of a note; "
            "its first 60 bytes are kept\n");
  EXPECT_EQ(Book(), ReadFileBytes(by_kalvet.File("KALVET.DAT")).value_or(""));
  EXPECT_EQ(Book().substr(59 * kRecordSize + 3, 1), std::string(1, 59));
  EXPECT_EQ(Exported({"--from=0229"}), "02-29 B  1 2000 " + std::string(59, 'a') + "\n");
}

TEST_F(Import, ColumnsInAnyOrderFromAFileOrStandardInput) {
  MakeBook({});
  const std::string csv = "\xEF\xBB\xBFtext,YEAR,Category,day,month\n誕生日,1968,a,1,5\n";
  ASSERT_TRUE(WriteFileBytes(dir_.File("notes.csv"), csv));
  Imports("", {"notes.csv"});
  Imports(csv, {"-"});
  Imports(csv);
  EXPECT_EQ(Exported({}),
            "05-01 A  1 1968 誕生日\n05-01 A  2 1968 誕生日\n"
            "05-01 A  3 1968 誕生日\n");
  // A header alone adds nothing and is no fault.
  const std::string book = Book();
  Imports(kHeader);
  EXPECT_EQ(Book(), book);
}

TEST_F(Import, CharacterSetsOfTheLocaleOrNamed) {
  // Characters that all three sets have; the export's tests show the one that EUC-JP lacks.
  MakeBook({"A19680501:文字 ｶﾅ～", "B19690501:plain"});
  const std::string cp932 = Exported({"--format=csv", "--encoding=CP932"});
  if (kBuiltinCharsetsOnly) {
    // The static build has no EUC-JP (the export shows how it says so): CP932 alone is checked.
    const std::string kept = Book();
    SetBook(EmptyFile());
    Imports(cp932, {"--encoding=CP932"});
    EXPECT_EQ(MeaningfulDifferences(Book(), kept), "");
    return;
  }
  const std::string euc = Exported({"--format=csv", "--encoding=EUC-JP"});
  const std::string kept = Book();
  auto fresh = [&] { SetBook(EmptyFile()); };
  fresh();
  Imports(cp932, {"--encoding=CP932"});
  EXPECT_EQ(MeaningfulDifferences(Book(), kept), "");
  fresh();
  Imports(euc, {"--encoding", "EUC-JP"});
  EXPECT_EQ(MeaningfulDifferences(Book(), kept), "");
  for (const auto& [charmap, csv] : {std::pair{"SHIFT_JIS", cp932}, std::pair{"EUC-JP", euc}}) {
    const auto env = JapaneseEnv(charmap);
    if (!env) KALVET_SKIP() << "cannot build the locale ja_JP." << charmap << " with localedef";
    fresh();
    Imports(csv, {}, *env);
    EXPECT_EQ(MeaningfulDifferences(Book(), kept), "") << charmap;
  }
}

// A character that CP932 lacks is stored as its closest form, or "?" where it has none, in every
// format, and said with its place; the notes come in.
TEST_F(Import, CharactersThatCp932LacksComeInAsTheirClosestForms) {
  auto at = [](int line, const char* code, bool form) {
    return "kalvet-import: standard input:" + std::to_string(line) + ": the text holds " + code +
           (form ? ", which CP932 lacks; it is stored as its closest form\n"
                 : ", which CP932 lacks and has no close form for; it is stored as '?'\n");
  };
  const std::string replaced =
      "kalvet-import: standard input:2: the text holds U+FFFD, which stands for bytes that were "
      "no character; it is stored as '?'\n";
  const struct {
    const char* name;
    std::string input;
    std::string text;  // as the export lists it
    std::string err;
  } cases[] = {
      {"CSV", kHeader + "1,1,A,,2000,José Ångström © ß\r\n", "Jose Angstrom (C) ss",
       at(2, "U+00E9", true)},
      {"CSV, an emoji", kHeader + "1,1,A,,2000,smile 😀 한\r\n", "smile ? ?",
       at(2, "U+1F600", false)},
      {"iCalendar",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20000101\r\nSUMMARY:Café 🎂\r\n"
       "END:VEVENT\r\nEND:VCALENDAR\r\n",
       "Cafe ?", at(2, "U+00E9", true)},
      {"vCard", "BEGIN:VCARD\nVERSION:3.0\nFN:Zoë\nBDAY:2000-01-01\nEND:VCARD\n", "Zoe",
       at(1, "U+00EB", true)},
      {"JSON, and U+FFFD",
       "[\n{\"month\":1,\"day\":1,\"category\":\"A\",\"year\":2000,\"text\":\"x\\ufffd\\ud800\"}]",
       "x??", replaced},
  };
  for (const auto& c : cases) {
    MakeBook({});
    const RunResult result = CompanionTest::Import(c.input);
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(Exported({}), "01-01 A  1 2000 " + c.text + "\n") << c.name;
  }
}

// A spreadsheet's "CSV UTF-8" begins with a byte order mark: it is read as UTF-8 whatever the
// locale, and the mark is no part of the first column's name.
TEST_F(Import, AUtf8ByteOrderMarkMeansUtf8) {
  MakeBook({});
  const std::string csv = "\xEF\xBB\xBFmonth,day,category,year,text\r\n5,1,A,1968,誕生日\r\n";
  Imports(csv);
  Imports(csv, {"--encoding=utf8"});
  for (const char* charmap : {"SHIFT_JIS", "EUC-JP"}) {
    const auto env = JapaneseEnv(charmap);
    if (!env) KALVET_SKIP() << "cannot build the locale ja_JP." << charmap << " with localedef";
    Imports(csv, {}, *env);
  }
  EXPECT_EQ(Exported({}),
            "05-01 A  1 1968 誕生日\n05-01 A  2 1968 誕生日\n"
            "05-01 A  3 1968 誕生日\n05-01 A  4 1968 誕生日\n");
}

}  // namespace
}  // namespace kalvet_test
