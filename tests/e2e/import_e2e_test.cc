// kalvet-import through the real executable: notes added exactly as kalvet adds them, a round
// trip through kalvet-export, every refusal with its line and an untouched book, and the lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_trace.h"
#include "companion_support.h"

namespace kalvet_test {
namespace {

const std::string kHeader = "month,day,category,number,year,text\r\n";

class Import : public CompanionTest {
 protected:
  // An import that must succeed silently.
  void Imports(const std::string& csv, std::vector<std::string> args = {}, const Env& env = {}) {
    const RunResult result = CompanionTest::Import(csv, std::move(args), env);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
  }
  std::string Exported(std::vector<std::string> args = {"--format=csv"}) {
    const RunResult result = CompanionTest::Export(std::move(args));
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }
};

// kalvet commands that make a book with something of everything: Japanese and ASCII, every
// category in either case, a full day, February 29, texts cut at 60 bytes, the CSV's own
// characters, years that are no number, negative or written in hexadecimal.
std::vector<std::string> EverythingAdds() {
  std::vector<std::string> adds = {
      "A19680501:誕生日 花を買う",
      "c20200501:植木の植え替え",
      "B20240501:会議, \"大事\" です",
  };
  for (int i = 0; i < 17; ++i) {
    adds.push_back(std::string(1, "ABCabc"[i % 6]) + std::to_string(1950 + i) + "0501:note " +
                   std::to_string(i) + (i % 2 ? " ノート" : ""));
  }
  const std::string kanji31 = [] {
    std::string text;
    for (int i = 0; i < 31; ++i) text += "漢";
    return text;
  }();
  const std::vector<std::string> more = {
      "A20000229:閏日の誕生日",
      "b19960229:leap day",
      "A19681231:" + std::string(70, 'x'),
      "B19681231:" + kanji31,
      "C19680101:ｶﾀｶﾅ ①②～",
      "AXXXX0101:no year",
      "B-9990101:a negative year",
      "A$7C80102:a year in hexadecimal",
      "C00010102:\"quoted\"",
      "a19990703:,",
      "B19990703:",
  };
  adds.insert(adds.end(), more.begin(), more.end());
  return adds;
}

TEST_F(Import, RoundTripThroughTheExportGivesTheSameNotes) {
  MakeBook(EverythingAdds());
  // A deleted note leaves stale bytes that a later add partly covers.
  RunChecked(dir_.path(), {"D0703,1"}, {WaitFor(kQuestion), WaitForKeyWait(), Send("y")});
  Kalvet({"C19990703:shorter"});
  const std::string original = Book();
  const std::string csv = Exported();
  const std::string text = Exported({});

  TempDir other;
  ASSERT_EQ(RunChecked(other.path(), {"NEW"}).status, 0);
  RunOptions options;
  options.program = KALVET_IMPORT_BINARY;
  options.dir = other.path();
  options.terminal = false;
  options.stdin_data = csv;
  const RunResult result = RunChecked(options);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string imported = ReadFileBytes(other.File("KALVET.DAT")).value_or("");
  EXPECT_EQ(MeaningfulDifferences(original, imported), "");
  // Every slot is where it was, so both books export alike.
  options.program = KALVET_EXPORT_BINARY;
  options.args = {"--format=csv"};
  options.stdin_data.clear();
  EXPECT_EQ(RunChecked(options).out, csv);
  options.args = {};
  EXPECT_EQ(RunChecked(options).out, text);
}

// Every note of a book survives a CSV backup into an empty book, slot by slot: control bytes as
// their pictures in UTF-8 (as "?" in a set that has none), Japanese and full-width punctuation as
// they are. What is no character at all comes back as "?", and a lone lead byte that the 60-byte
// cut left is dropped.
TEST_F(Import, EveryNoteOfABookComesBackFromItsCsv) {
  std::string all_controls;
  for (int b = 0; b < 0x20; ++b) all_controls += static_cast<char>(b);
  all_controls += '\x7f';
  const std::string japanese =
      "\x92\x61\x90\xb6\x93\xfa\x81\x46\x81\x41\x81\x42\x81\x49\x81\x48"
      "\x81\x69\x81\x6a\x81\x75\x81\x76\x81\x60\xb6\xc5";  // 誕生日：、。！？（）「」～ｶﾅ
  const std::string cut = std::string(59, 'a') + "\x95";
  const struct {
    const char* name;
    std::string stored;
    std::string utf8;   // as it comes back through UTF-8
    std::string cp932;  // through CP932
    std::string euc;    // through EUC-JP
  } notes[] = {
      {"every control byte", all_controls, all_controls, std::string(33, '?'),
       std::string(33, '?')},
      {"line ends and tabs among text", "a\tb\r\nc\"d,", "a\tb\r\nc\"d,", "a?b??c\"d,",
       "a?b??c\"d,"},
      {"Japanese and full-width punctuation", japanese, japanese, japanese, japanese},
      // EUC-JP has − ‖ ¢ £ ¬, under the code points of JIS rather than CP932's; it lacks ①.
      {"characters EUC-JP has under other code points, and one it lacks",
       "\x81\x7c\x81\x61\x81\x91\x81\x92\x81\xca\x87\x40",
       "\x81\x7c\x81\x61\x81\x91\x81\x92\x81\xca\x87\x40",
       "\x81\x7c\x81\x61\x81\x91\x81\x92\x81\xca\x87\x40",
       "\x81\x7c\x81\x61\x81\x91\x81\x92\x81\xca?"},
      {"the 60-byte cut", cut, cut.substr(0, 59), cut.substr(0, 59), cut.substr(0, 59)},
      {"damaged bytes", "x\x80y\xa0\xfd\x85\x40z", "x?y???z", "x?y??\x85\x40z", "x?y???z"},
      {"a lead byte before a control byte", "\x95\tq", "?\tq", "??q", "??q"},
  };
  std::vector<std::string> slots;
  for (size_t i = 0; i < std::size(notes); ++i) {
    slots.push_back(Slot(1, 1990 + static_cast<int>(i), notes[i].stored));
  }
  const std::string book = FileWithDay(kMay1, RecordOf(slots));
  for (const char* encoding : {"UTF-8", "CP932", "EUC-JP"}) {
    // The static build converts UTF-8 and CP932 alone.
    if (kBuiltinCharsetsOnly && encoding[0] == 'E') continue;
    SetBook(book);
    const std::string option = std::string("--encoding=") + encoding;
    const std::string csv = Exported({"--format=csv", option});
    SetBook(EmptyFile());
    const RunResult result = CompanionTest::Import(csv, {option});
    EXPECT_EQ(result.status, 0) << encoding << result.err;
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(notes); ++i) {
      const std::string& text = encoding[0] == 'U'   ? notes[i].utf8
                                : encoding[0] == 'C' ? notes[i].cp932
                                                     : notes[i].euc;
      expected.push_back(Slot(1, 1990 + static_cast<int>(i), text));
    }
    EXPECT_EQ(MeaningfulDifferences(Book(), FileWithDay(kMay1, RecordOf(expected))), "")
        << encoding;
    // Only UTF-8 has U+FFFD for what is no character; its import says where it found it.
    const std::string replaced =
        ": the text holds U+FFFD, which stands for bytes that were no character; it is stored "
        "as '?'\n";
    EXPECT_EQ(result.err, encoding[0] == 'U' ? "kalvet-import: standard input:7" + replaced +
                                                   "kalvet-import: standard input:8" + replaced
                                             : "")
        << encoding;
  }
}

// A raw control character in a field is stored as it is, and the next backup keeps it.
TEST_F(Import, RawControlCharactersAreStoredAsTheirBytes) {
  MakeBook({});
  Imports(kHeader + "5,1,A,,1968,\"two\r\nlines\tand a tab\"\r\n5,1,B,,1969,\"LF\nonly\"\r\n");
  const std::string record = Book().substr(kMay1 * kRecordSize, 2 * kSlotSize);
  EXPECT_EQ(record.substr(3, 1 + 20), std::string(1, 20) + "two\r\nlines\tand a tab");
  EXPECT_EQ(record.substr(kSlotSize + 3, 1 + 7), std::string(1, 7) + "LF\nonly");
  const std::string csv = Exported();
  EXPECT_EQ(csv, kHeader + "5,1,A,1,1968,\"two\u240D\u240Alines\u2409and a tab\"\r\n" +
                     "5,1,B,2,1969,\"LF\u240Aonly\"\r\n");
  const std::string kept = Book();
  SetBook(EmptyFile());
  Imports(csv);
  EXPECT_EQ(MeaningfulDifferences(Book(), kept), "");
}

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

TEST_F(Import, MergeAddsOnlyWhatTheBookLacks) {
  MakeBook({"A19680501:誕生日", "B20240501:会議", "C20200501:twice", "C20200501:twice",
            "A20000229:" + std::string(59, 'a') + "文字"});
  auto merged = [&](const std::string& csv, const std::string& counts) {
    const RunResult result = CompanionTest::Import(csv, {"--merge"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "kalvet-import: notes added: " + counts + "\n");
  };
  // The book's own export, and a file with some of its notes and some new ones: a note is the
  // same when its day, category, year and text are; the letter's case and the number do not
  // matter, and a note the book holds twice stands for two notes of the file.
  const std::string own = Exported();
  const std::string book = Book();
  merged(own, "0; already in the book: 5");
  EXPECT_EQ(Book(), book);
  const std::string csv = kHeader +
                          "5,1,a,9,1968,誕生日\r\n"
                          "5,1,A,,1969,誕生日\r\n"
                          "5,1,B,,1968,誕生日\r\n"
                          "5,1,C,,2020,twice\r\n5,1,C,,2020,twice\r\n5,1,C,,2020,twice\r\n"
                          "5,2,A,,1968,誕生日\r\n";
  merged(csv, "4; already in the book: 3");
  const std::string after = Book();
  merged(csv, "0; already in the book: 7");
  EXPECT_EQ(Book(), after);
  EXPECT_EQ(Exported({}),
            "02-29 A  1 2000 " + std::string(59, 'a') +
                "\n"
                "05-01 A  1 1968 誕生日\n05-01 A  2 1969 誕生日\n"
                "05-01 B  3 2024 会議\n05-01 B  4 1968 誕生日\n"
                "05-01 C  5 2020 twice\n05-01 C  6 2020 twice\n05-01 C  7 2020 twice\n"
                "05-02 A  1 1968 誕生日\n");
}

TEST_F(Import, MergesTwoBooksThatShareNotes) {
  MakeBook({"A19680501:誕生日", "B20240501:会議", "A20000101:only here"});
  TempDir other;
  for (const char* add :
       {"NEW", "A19680501:誕生日", "C20200501:植木", "B20240501:会議", "a19990703:only there"}) {
    ASSERT_EQ(RunChecked(other.path(), {add}).status, 0) << add;
  }
  RunOptions options;
  options.program = KALVET_EXPORT_BINARY;
  options.args = {"--format=csv"};
  options.dir = other.path();
  options.terminal = false;
  const std::string theirs = RunChecked(options).out;
  const RunResult result = CompanionTest::Import(theirs, {"--merge"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "kalvet-import: notes added: 2; already in the book: 2\n");
  EXPECT_EQ(Exported({}),
            "01-01 A  1 2000 only here\n05-01 A  1 1968 誕生日\n05-01 B  2 2024 会議\n"
            "05-01 C  3 2020 植木\n07-03 A  1 1999 only there\n");
}

TEST_F(Import, MergeIntoAFullDayIsRefusedWhole) {
  std::vector<std::string> adds;
  for (int i = 0; i < 20; ++i) adds.push_back("A20000501:n" + std::to_string(i));
  MakeBook(adds);
  const std::string book = Book();
  // What the day holds already needs no room.
  RunResult result =
      CompanionTest::Import(kHeader + "5,1,A,,2000,n3\r\n1,1,A,,2000,elsewhere\r\n", {"--merge"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "kalvet-import: notes added: 1; already in the book: 1\n");
  const std::string with_new_year = Book();
  result = CompanionTest::Import(kHeader + "1,2,A,,2000,x\r\n5,1,A,,2000,n20\r\n", {"--merge"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kalvet-import: standard input:3: 05-01 would hold more than 20 notes\n"
            "kalvet-import: nothing was imported; the book is unchanged\n");
  EXPECT_EQ(Book(), with_new_year);
  EXPECT_NE(Book(), book);
}

TEST_F(Import, WrongCommandLines) {
  MakeBook({});
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-f", "x.csv"}, "unknown option '-f'"},
      {{"--merge=yes"}, "unknown option '--merge=yes'"},
      {{"--category=D"}, "--category=D: A, B or C"},
      {{"--category="}, "--category=: A, B or C"},
      {{"--encoding=UTF-16"},
       kBuiltinCharsetsOnly ? NotConverted("UTF-16")
                            : "character set 'UTF-16' does not write ASCII as ASCII"},
  };
  for (const auto& c : cases) {
    const RunResult result = CompanionTest::Import(kHeader, c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, "kalvet-import: " + c.message +
                              "\nTry 'kalvet-import --help' for more information.\n");
  }
  const RunResult help = CompanionTest::Import("", {"--help"});
  EXPECT_EQ(help.out.substr(0, 20), "Usage: kalvet-import");
  EXPECT_EQ(CompanionTest::Import("", {"-h"}).out, help.out);
}

TEST_F(Import, RefusesWithTheLinesAtFaultAndLeavesTheBookAlone) {
  // May 1 holds 19 notes.
  std::vector<std::string> adds;
  for (int i = 0; i < 19; ++i) adds.push_back("A20000501:n" + std::to_string(i));
  MakeBook(adds);
  const std::string book = Book();
  const std::string nothing = "kalvet-import: nothing was imported; the book is unchanged\n";
  auto at = [](int line, const std::string& message) {
    return "kalvet-import: standard input:" + std::to_string(line) + ": " + message + "\n";
  };
  auto utf16 = [](const std::string& ascii, bool big_endian) {
    std::string text = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) text += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return text;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::string utf16_told =
      at(1,
         "the file starts with a UTF-16 byte order mark; save it as UTF-8, or convert it "
         "with iconv -f UTF-16 -t UTF-8");
  const struct {
    const char* name;
    std::string csv;
    std::string err;
    std::vector<std::string> args = {};
  } cases[] = {
      {"a 21st note for a day", kHeader + "5,1,A,,2000,twenty\r\n5,1,b,,2000,one more\r\n",
       at(3, "05-01 would hold more than 20 notes")},
      {"21st and 22nd notes",
       kHeader + "5,1,A,,2000,twenty\r\n5,2,A,,2000,elsewhere\r\n5,1,A,,2000,x\r\n5,1,A,,1,y\r\n",
       at(4, "05-01 would hold more than 20 notes") + at(5, "05-01 would hold more than 20 notes")},
      {"bad dates",
       kHeader + "13,1,A,,2000,x\r\n2,30,A,,2000,x\r\nMay,1,A,,2000,x\r\n4,31,A,,2000,x\r\n",
       at(2, "no such day: month '13', day '1'") + at(3, "no such day: month '2', day '30'") +
           at(4, "no such day: month 'May', day '1'") + at(5, "no such day: month '4', day '31'")},
      {"no CP932 form", kHeader + "1,1,A,,2000,smile 😀\r\n1,1,A,,2000,한\r\n",
       at(2, "the text holds U+1F600, which has no CP932 form") +
           at(3, "the text holds U+D55C, which has no CP932 form")},
      {"not UTF-8, told once", kHeader + "1,1,A,,2000,a\xff\r\n1,\x81,A,,2000,x\r\n3,1,A,,x,y\r\n",
       at(2,
          "bytes that are not valid UTF-8 (the first line with any); for a file in Shift_JIS, "
          "give --encoding=CP932") +
           at(4, "year 'x' is not a number: digits, with a sign or none")},
      {"malformed lines",
       kHeader + "1,1,A,,2000,a\"b\r\n\"1\"x,1,A,,2000,y\r\n1,1,A,,2000,\"open\r\n",
       at(2, "not a CSV line: a quote inside a field that does not begin with one") +
           at(3, "not a CSV line: more after the closing quote of a field") +
           at(4, "not a CSV line: the input ends inside a quoted field")},
      {"categories",
       kHeader + "1,1,D,,2000,x\r\n1,1,,,2000,x\r\n1,1,AB,,2000,x\r\n1,1,0,,2000,x\r\n"
                 "1,1,256,,2000,x\r\n1,1,04,,2000,x\r\n",
       at(2, "unknown category 'D': A, B or C") + at(3, "unknown category '': A, B or C") +
           at(4, "unknown category 'AB': A, B or C") + at(5, "unknown category '0': A, B or C") +
           at(6, "unknown category '256': A, B or C") + at(7, "unknown category '04': A, B or C")},
      {"years", kHeader + "1,1,A,,32768,x\r\n1,1,A,,-32769,x\r\n1,1,A,,４００００,x\r\n",
       at(2, "year '32768' out of range: -32768 to 32767") +
           at(3, "year '-32769' out of range: -32768 to 32767") +
           at(4, "year '４００００' out of range: -32768 to 32767")},
      {"years that are no number",
       kHeader + "1,1,A,,1968年,x\r\n1,1,A,,1968.0,x\r\n1,1,A,,19x8,x\r\n1,1,A,,XXXX,x\r\n"
                 "1,1,A,,$7C8,x\r\n1,1,A,,-,x\r\n1,1,A,,1 968,x\r\n1,1,A,,--1,x\r\n",
       at(2, "year '1968年' is not a number: digits, with a sign or none") +
           at(3, "year '1968.0' is not a number: digits, with a sign or none") +
           at(4, "year '19x8' is not a number: digits, with a sign or none") +
           at(5, "year 'XXXX' is not a number: digits, with a sign or none") +
           at(6, "year '$7C8' is not a number: digits, with a sign or none") +
           at(7, "year '-' is not a number: digits, with a sign or none") +
           at(8, "year '1 968' is not a number: digits, with a sign or none") +
           at(9, "year '--1' is not a number: digits, with a sign or none")},
      {"fields", kHeader + "1,1,A,,2000\r\n1,1,A,,2000,x,y\r\n",
       at(2, "5 fields, where the header names 6") + at(3, "7 fields, where the header names 6")},
      {"every fault of a line, and the good lines are no help",
       kHeader + "1,1,A,,2000,fine\r\n0,0,X,,99999,😀\r\n",
       at(3, "no such day: month '0', day '0'") + at(3, "unknown category 'X': A, B or C") +
           at(3, "year '99999' out of range: -32768 to 32767") +
           at(3, "the text holds U+1F600, which has no CP932 form")},
      {"a line break inside quotes keeps the count",
       kHeader + "1,1,A,,2000,\"two\r\nlines\"\r\n0,1,A,,2000,x\r\n",
       at(4, "no such day: month '0', day '1'")},
      {"not CP932, told once",
       kHeader +
           "1,1,A,,2000,a\x81 b\r\n1,1,A,,2000,\xa0\r\n1,1,A,,2000,c\xfd\r\n1,1,A,,2000,\x81\r\n",
       at(2, "bytes that are not valid CP932 (the first line with any)"),
       {"--encoding=CP932"}},
      {"not Shift_JIS in the header",
       "month,day,category,year,te\x80xt\r\n",
       at(1, "bytes that are not valid SHIFT_JIS (the first line with any)"),
       {"--encoding=SHIFT_JIS"}},
      {"not EUC-JP",
       kHeader + "1,1,A,,2000,ok\r\n1,1,A,,2000,a\x8e\x41\r\n1,1,A,,2000,\xa1\r\n",
       at(3, "bytes that are not valid EUC-JP (the first line with any)"),
       {"--encoding=EUC-JP"}},
      {"a UTF-8 byte order mark and CP932",
       bom + kHeader + "1,1,A,,2000,x\r\n",
       at(1, "the file starts with a UTF-8 byte order mark, but --encoding names CP932"),
       {"--encoding=CP932"}},
      {"a UTF-8 byte order mark and Shift_JIS",
       bom + kHeader,
       at(1, "the file starts with a UTF-8 byte order mark, but --encoding names sjis"),
       {"--encoding=sjis"}},
      {"a UTF-8 byte order mark and EUC-JP",
       bom + kHeader,
       at(1, "the file starts with a UTF-8 byte order mark, but --encoding names EUC-JP"),
       {"--encoding=EUC-JP"}},
      {"UTF-16, little end first", utf16(kHeader + "1,1,A,,2000,x\r\n", false), utf16_told},
      {"UTF-16, big end first", utf16(kHeader + "1,1,A,,2000,x\r\n", true), utf16_told},
      {"UTF-16 read as CP932", utf16(kHeader, false), utf16_told, {"--encoding=CP932"}},
      {"Japanese shown as it is", "month,day,category,year,text,色\r\n",
       at(1, "unknown column '色'")},
      {"full-width and control characters shown as the export shows them",
       kHeader + "1,1,Ａ,,2000,x\r\n1,1,\"\t\",,2000,x\r\n",
       at(2, "unknown category 'Ａ': A, B or C") + at(3, "unknown category '\u2409': A, B or C")},
      {"no column", "month,day,category,year\r\n", at(1, "no column 'text'")},
      {"unknown column", "month,day,category,year,text,colour\r\n1,1,A,1,x,red\r\n",
       at(1, "unknown column 'colour'")},
      {"a column twice", "month,day,category,year,text,Text\r\n",
       at(1, "column 'text' named twice")},
      {"at most 20 problems, then how many more",
       kHeader +
           [] {
             std::string lines;
             for (int i = 0; i < 22; ++i) lines += "5,1,Q,,2000,x\r\n";
             return lines;
           }(),
       [&] {
         std::string told;
         for (int i = 0; i < 20; ++i) told += at(i + 2, "unknown category 'Q': A, B or C");
         return told + "kalvet-import: 2 more problems not shown\n";
       }()},
      {"a calendar's event with no CP932 form",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20240101\r\nSUMMARY:\xF0\x9F\x8E\x82"
       "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       at(2, "the text holds U+1F382, which has no CP932 form")},
      {"JSON that is cut short", "[{\"month\":5,\"day\":1",
       at(1, "not JSON as kalvet-export writes it")},
      {"no header", "",
       "kalvet-import: standard input: no header line naming the columns month, "
       "day, category, year and text\n"},
  };
  for (const auto& c : cases) {
    // The static build converts UTF-8 and CP932 alone: EUC-JP is refused before any line is read.
    const bool euc = std::find(c.args.begin(), c.args.end(), "--encoding=EUC-JP") != c.args.end();
    const bool refused = kBuiltinCharsetsOnly && euc;
    const RunResult result = CompanionTest::Import(c.csv, c.args);
    EXPECT_EQ(result.status, refused ? 2 : 1) << c.name;
    EXPECT_EQ(result.err, refused ? "kalvet-import: " + NotConverted("EUC-JP") +
                                        "\nTry 'kalvet-import --help' for more information.\n"
                                  : c.err + nothing)
        << c.name;
    EXPECT_EQ(Book(), book) << c.name;
  }
}

TEST_F(Import, NeverCreatesOrReplacesABook) {
  const std::string csv = kHeader + "1,1,A,,2000,x\r\n";
  RunResult result = CompanionTest::Import(csv);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-import: KALVET.DAT: cannot open: no such file\n");
  EXPECT_FALSE(ReadFileBytes(dir_.File("KALVET.DAT")));

  SetBook(EmptyFile().substr(0, 1280));
  result = CompanionTest::Import(csv);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kalvet-import: KALVET.DAT: not a day book: 1280 bytes, where a day book has 468480\n");
  EXPECT_EQ(Book(), EmptyFile().substr(0, 1280));

  SetBook(EmptyFile());
  ASSERT_EQ(chmod(dir_.File("KALVET.DAT").c_str(), 0444), 0);
  result = Companion(KALVET_IMPORT_BINARY, {}, csv, {}, true);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-import: KALVET.DAT: cannot open: permission denied\n");
  EXPECT_EQ(Book(), EmptyFile());

  result = CompanionTest::Import("", {"missing.csv"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-import: missing.csv: cannot open: no such file\n");
  result = CompanionTest::Import("", {"--encoding=NO-SUCH-SET"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "kalvet-import: " +
                (kBuiltinCharsetsOnly ? NotConverted("NO-SUCH-SET")
                                      : std::string("unknown character set 'NO-SUCH-SET'")) +
                "\nTry 'kalvet-import --help' for more information.\n");
}

TEST_F(Import, WaitsBehindADeletesQuestion) {
  MakeBook({"A19680501:to be deleted", "B19690501:kept"});
  // The delete holds the book while its question waits for the answer, which comes only once the
  // import waits for the book.
  std::mutex asked;
  std::condition_variable asked_changed;
  bool question_shown = false;
  std::thread deletion([&] {
    const RunResult result = RunChecked(dir_.path(), {"D0501,1"},
                                        {WaitFor(kQuestion),
                                         Do("tell the test",
                                            [&] {
                                              const std::lock_guard<std::mutex> lock(asked);
                                              question_shown = true;
                                              asked_changed.notify_all();
                                            }),
                                         WaitForLockWaiter(dir_.File("KALVET.DAT")), Send("y")});
    EXPECT_EQ(result.status, 0);
    const std::lock_guard<std::mutex> lock(asked);
    question_shown = true;  // a run that failed before its question must not leave the test waiting
    asked_changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(asked);
    asked_changed.wait(lock, [&] { return question_shown; });
  }
  const RunResult result = CompanionTest::Import(kHeader + "5,1,A,,2000,imported\r\n");
  deletion.join();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "kalvet-import: KALVET.DAT: waiting for another kalvet to finish with it\n");
  // The deletion came first: the import's note is the last A of what was left.
  EXPECT_EQ(Exported({}), "05-01 A  1 2000 imported\n05-01 B  2 1969 kept\n");
}

TEST_F(Import, TheBreakKeyEndsTheWaitWithTheBookUntouched) {
  MakeBook({"A19680501:kept"});
  const std::string book = Book();
  const LockHolder other_run(dir_.File("KALVET.DAT"));
  RunOptions options;
  options.program = KALVET_IMPORT_BINARY;
  options.dir = dir_.path();
  options.stdin_data = kHeader + "5,1,A,,2000,never\r\n";
  options.steps = {WaitForLockWaiter(dir_.File("KALVET.DAT")), Send("\x03")};
  const RunResult result = RunChecked(options);
  EXPECT_EQ(result.status, 128 + SIGINT);
  EXPECT_EQ(Book(), book);
}

// Each file operation of the import made to fail once: the file and what failed named on
// standard error, status 1, and the book as the failure left it.
// The import reads the 366 records; it writes the journal of the days it changes, flushes it, then
// writes the changed records and flushes them. A failure
// of the book's write puts the old records back: the book is as it was. A journal that cannot be
// written leaves the records to be written in place, as kalvet does.
TEST_F(Import, FailedFileOperations) {
  MakeBook({"A19680501:kept"});
  const std::string book = Book();
  const std::string csv = kHeader + "5,1,B,,2000,new\r\n1,1,C,,2000,other\r\n";
  RunOptions untouched;
  untouched.dir = dir_.path();
  untouched.terminal = false;
  untouched.stdin_data = csv;
  std::vector<TracedCall> calls;
  ASSERT_EQ(RunTraced(untouched, &calls, KALVET_IMPORT_FAULT_BINARY).status, 0);
  const struct {
    StepOf step;
    const char* action;
    const char* err;        // empty: the import succeeds
    bool in_place = false;  // the journal cannot be made: the import says so, and succeeds
    const char* done = "";  // the notes are in the book, but something failed after: said so
  } cases[] = {
      {steps::kRecordRead, "EIO", "input/output error while reading"},
      {steps::kLastRecordRead, "short", "the file ends too early"},
      {steps::kJournalMode, "EPERM", "", true},
      {steps::kJournalWrite, "ENOSPC", "", true},
      {steps::kJournalFlush, "EIO", "", true},
      {steps::kRecordWrite, "ENOSPC", "no space left on the device"},
      {steps::Nth(steps::kRecordWrite, 2), "EROFS", "read-only file system"},
      {steps::kRecordFlush, "EIO", "input/output error while writing"},
      // The notes are on the disk: a run again would double them.
      {steps::kBookClose, "EIO", "", false,
       "the notes were added, but closing it failed: the system refused the operation"},
  };
  for (const auto& c : cases) {
    SetBook(book);
    const std::string fault = FaultAt(calls, c.step, c.action);
    SCOPED_TRACE(std::string(c.step.name) + " " + fault);
    const RunResult result =
        Companion(KALVET_IMPORT_FAULT_BINARY, {}, csv, {{"KALVET_FAULT", fault}});
    const bool fails = *c.err != '\0';
    EXPECT_EQ(result.status, fails ? 1 : 0) << fault;
    const std::string complaint =
        fails        ? std::string("kalvet-import: KALVET.DAT: ") + c.err + "\n"
        : c.in_place ? "kalvet-import: KALVET.DAT: cannot make the journal beside it; the records "
                       "are written in place\n"
        : *c.done != '\0' ? std::string("kalvet-import: KALVET.DAT: ") + c.done + "\n"
                          : "";
    EXPECT_EQ(result.err, complaint) << fault;
    EXPECT_EQ(result.out, "") << fault;
    if (fails) {
      EXPECT_EQ(Book(), book) << fault;
    } else {
      EXPECT_EQ(Exported({}), "01-01 C  1 2000 other\n05-01 A  1 1968 kept\n05-01 B  2 2000 new\n")
          << fault;
    }
  }
  // The same run without a fault adds both notes.
  SetBook(book);
  const RunResult result = Companion(KALVET_IMPORT_FAULT_BINARY, {}, csv);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Exported({}), "01-01 C  1 2000 other\n05-01 A  1 1968 kept\n05-01 B  2 2000 new\n");
}

TEST_F(Import, MessagesInJapanese) {
  if (!KALVET_HAVE_CATALOGUES) {
    KALVET_SKIP() << "no message catalogue: msgfmt (Debian: gettext) was missing at configure time";
  }
  const auto env = JapaneseEnv("UTF-8");
  if (!env) KALVET_SKIP() << "cannot build the locale ja_JP.UTF-8 with localedef";
  MakeBook({});
  const RunResult result = CompanionTest::Import(kHeader + "2,30,A,,2000,x\r\n", {}, *env);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kalvet-import: 標準入力:2: その日はありません: 月 '2'、日 '30'\n"
            "kalvet-import: 何も取り込みませんでした。日誌は元のままです\n");
  // The input is quoted in the locale's character set.
  const std::string header = "month,day,category,year,text,色\r\n";
  EXPECT_EQ(CompanionTest::Import(header, {}, *env).err,
            "kalvet-import: 標準入力:1: 欄 '色' はありません\n"
            "kalvet-import: 何も取り込みませんでした。日誌は元のままです\n");
  const auto sjis = JapaneseEnv("SHIFT_JIS");
  if (!sjis) KALVET_SKIP() << "cannot build the locale ja_JP.SHIFT_JIS with localedef";
  const std::string err = CompanionTest::Import(header, {"--encoding=UTF-8"}, *sjis).err;
  EXPECT_NE(err.find("'\x90\x46'"), std::string::npos) << err;
}

}  // namespace
}  // namespace kalvet_test
