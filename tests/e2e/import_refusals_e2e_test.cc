// What the CSV import refuses, with the lines at fault and the book untouched: wrong command lines,
// every kind of bad input, a book that is missing, no day book or read-only, names that are loops
// of symbolic links; in English and in Japanese.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "import_fixture.h"

namespace kalvet_test {
namespace {

// Each wrong command line is run with a good header on standard input, so the arguments alone can
// cause the refusal. A wrong command line ends with status 2 and a pointer to --help, while the
// bad input in the tests below ends with status 1.
TEST_F(Import, WrongCommandLines) {
  // A book without notes is in place, so no run can fail for want of one.
  MakeBook({});
  std::vector<CommandLineRefusal> cases = {
      {{"-f", "x.csv"}, "unknown option '-f'"},
      {{"--merge=yes"}, "unknown option '--merge=yes'"},
      {{"--category=D"}, "--category=D: A, B or C"},
      {{"--category="}, "--category=: A, B or C"},
      {{"-", "-"}, "'-' named twice: standard input is read once"},
  };
  // The refusals of --encoding come from the fixture and go through the same loop, so they must
  // give their message without the program's name and the closing hint, as the rows above do.
  for (const CommandLineRefusal& refusal : EncodingRefusals()) cases.push_back(refusal);
  for (const auto& c : cases) {
    // The qualified name is needed: inside a test of the fixture Import, a bare Import names the
    // fixture class, not the function that runs the command.
    const RunResult result = CompanionTest::Import(kHeader, c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, "kalvet-import: " + c.message +
                              "\nTry 'kalvet-import --help' for more information.\n");
  }
  // The first 20 characters are exactly "Usage: kalvet-import", 7 for "Usage: " and 13 for the
  // name. The full text then serves as the expected output of -h.
  const RunResult help = CompanionTest::Import("", {"--help"});
  EXPECT_EQ(help.out.substr(0, 20), "Usage: kalvet-import");
  EXPECT_EQ(CompanionTest::Import("", {"-h"}).out, help.out);
}

// All cases run against one book that is never set up again between them, so an import that wrote
// anything would show at once and in the cases after it. Each case lists its complaints in the
// order of the input's lines, and the whole of standard error is compared.
TEST_F(Import, RefusesWithTheLinesAtFaultAndLeavesTheBookAlone) {
  // May 1 holds 19 notes.
  std::vector<std::string> adds;
  for (int i = 0; i < 19; ++i) adds.push_back("A20000501:n" + std::to_string(i));
  MakeBook(adds);
  const std::string book = Book();
  // The loop adds this sentence after a case's own complaints, so the table leaves it out.
  const std::string nothing = "kalvet-import: nothing was imported; the book is unchanged\n";
  auto at = [](int line, const std::string& message) {
    return "kalvet-import: standard input:" + std::to_string(line) + ": " + message + "\n";
  };
  // Widens ASCII to UTF-16 behind a byte order mark: 'm' becomes 00 6D with the big end first and
  // 6D 00 otherwise. It works for ASCII alone, as the other byte is always zero.
  auto utf16 = [](const std::string& ascii, bool big_endian) {
    std::string text = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    // The braces build a string of two characters from a list. A literal holding the zero byte
    // would be cut short there when turned into a std::string.
    for (const char c : ascii) text += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return text;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // Expected for both byte orders, and also when --encoding=CP932 is given: the mark is told
  // instead of complaints about the bytes or columns that follow it.
  const std::string utf16_told =
      at(1,
         "the file starts with a UTF-16 byte order mark; save it as UTF-8, or convert it "
         "with iconv -f UTF-16 -t UTF-8");
  // Several rows fix rules that are easy to break. Full-width digits are read as digits, so ４００００
  // is out of range rather than not a number. Faults within one line come in the order text, date,
  // category, year. One good line does not save the rest, as a single fault stops the whole
  // import.
  const struct {
    const char* name;
    std::string csv;
    std::string err;
    // The default lets a row leave out its arguments; the rows that need --encoding give it last.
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
       at(3,
          "the text holds U+1F600, which CP932 lacks and has no close form for; it is stored as "
          "'?'") +
           at(3, "no such day: month '0', day '0'") + at(3, "unknown category 'X': A, B or C") +
           at(3, "year '99999' out of range: -32768 to 32767")},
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
      {"JSON that is cut short", "[{\"month\":5,\"day\":1",
       at(1, "not JSON as kalvet-export writes it")},
      {"no header", "",
       "kalvet-import: standard input: no header line naming the columns month, "
       "day, category, year and text\n"},
  };
  for (const auto& c : cases) {
    // The static build converts UTF-8 and CP932 alone: EUC-JP is refused before any line is read.
    const bool euc = std::find(c.args.begin(), c.args.end(), "--encoding=EUC-JP") != c.args.end();
    // True for each case that names EUC-JP when this build cannot convert it, the one with the
    // UTF-8 byte order mark included.
    const bool refused = kBuiltinCharsetsOnly && euc;
    const RunResult result = CompanionTest::Import(c.csv, c.args);
    EXPECT_EQ(result.status, refused ? 2 : 1) << c.name;
    // When the character set itself is refused, the message is that of a wrong command line: it
    // ends with the hint and lacks the sentence about the unchanged book, as no input was looked
    // at.
    EXPECT_EQ(result.err, refused ? "kalvet-import: " + NotConverted("EUC-JP") +
                                        "\nTry 'kalvet-import --help' for more information.\n"
                                  : c.err + nothing)
        << c.name;
    EXPECT_EQ(Book(), book) << c.name;
  }
}

// The steps share one directory and one book, so their order matters: no book, a short one, a
// read-only one, then a good empty book that the faulty inputs must leave as it is.
TEST_F(Import, NeverCreatesOrReplacesABook) {
  const std::string csv = kHeader + "1,1,A,,2000,x\r\n";
  RunResult result = CompanionTest::Import(csv);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kalvet-import: KALVET.DAT: cannot open: no such file; 'kalvet NEW' makes an empty "
            "day book\n");
  // Tests that there is no file at all; an empty file left behind would still be read as a value
  // and fail here.
  EXPECT_FALSE(ReadFileBytes(dir_.File("KALVET.DAT")));

  // The start of a real empty book, so that its length is what is wrong with it. The import must
  // neither fill it up nor replace it.
  SetBook(EmptyFile().substr(0, 1280));
  result = CompanionTest::Import(csv);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kalvet-import: KALVET.DAT: not a day book: 1280 bytes, where a day book has 468480\n");
  EXPECT_EQ(Book(), EmptyFile().substr(0, 1280));

  SetBook(EmptyFile());
  // Takes the write permission from everybody. The refusal expected below needs a process without
  // root's privileges, as root is not held back by a file's mode.
  ASSERT_EQ(chmod(dir_.File("KALVET.DAT").c_str(), 0444), 0);
  result = Companion(KALVET_IMPORT_BINARY, {}, csv, {}, true);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-import: KALVET.DAT: cannot open: permission denied\n");
  EXPECT_EQ(Book(), EmptyFile());
  // The book must be writable again for the imports below, where largest.csv has to succeed.
  ASSERT_EQ(chmod(dir_.File("KALVET.DAT").c_str(), 0644), 0);

  // The messages name the real cause: an input of exactly the largest size comes in; a folder
  // by a calendar's file name is a folder.
  const std::string header = "month,day,category,year,text\n";
  // 32 times 1048576 is 33554432, the number that the message for larger.csv names. The limit
  // itself is still allowed.
  const int64_t largest = int64_t{32} << 20;
  // The header's 29 bytes are filled up with line ends to the exact size. Blank lines hold no
  // notes and are no fault, so the import succeeds and adds nothing.
  ASSERT_TRUE(
      WriteFileBytes(dir_.File("largest.csv"),
                     header + std::string(static_cast<size_t>(largest) - header.size(), '\n')));
  result = CompanionTest::Import("", {"largest.csv"});
  EXPECT_EQ(result.status, 0) << result.err;
  // One byte over the limit, with the same content otherwise, so the size alone makes the
  // difference.
  ASSERT_TRUE(
      WriteFileBytes(dir_.File("larger.csv"),
                     header + std::string(static_cast<size_t>(largest) + 1 - header.size(), '\n')));
  result = CompanionTest::Import("", {"larger.csv"});
  EXPECT_EQ(
      result.err,
      "kalvet-import: larger.csv: larger than 33554432 bytes, more than any calendar of notes\n");
  ASSERT_EQ(mkdir(dir_.File("vdir").c_str(), 0755), 0);
  // A folder whose name ends like a calendar's file. It is complained of by name and does not
  // count as a file found, so a second message says that vdir has none.
  ASSERT_EQ(mkdir(dir_.File("vdir/x.ics").c_str(), 0755), 0);
  result = CompanionTest::Import("", {"vdir"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kalvet-import: vdir/x.ics: a folder, not a calendar's file\n"
            "kalvet-import: vdir: no .ics or .vcf file in the folder\n"
            "kalvet-import: nothing was imported; the book is unchanged\n");

  result = CompanionTest::Import("", {"missing.csv"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-import: missing.csv: cannot open: no such file\n");

  // A loop of symbolic links is said so, wherever it stands: kalvet's own error number for it is
  // that of a name that is not there.
  ASSERT_EQ(symlink("loop", dir_.File("loop").c_str()), 0);
  // Two links that name each other, beside the one that names itself. A link may be made before
  // its target exists, so the order of the two calls does not matter.
  ASSERT_EQ(symlink("there", dir_.File("back").c_str()), 0);
  ASSERT_EQ(symlink("back", dir_.File("there").c_str()), 0);
  ASSERT_EQ(mkdir(dir_.File("looping").c_str(), 0755), 0);
  // A relative target is looked up from the link's own folder, so this link leads to itself inside
  // looping.
  ASSERT_EQ(symlink("x.ics", dir_.File("looping/x.ics").c_str()), 0);
  const struct {
    // Needs at least one argument in each row, as the first one labels the failures.
    std::vector<std::string> args;
    // The name is expected as it was typed, with the slash of "loop/" kept; for a folder it is the
    // entry inside that is named.
    std::string err;
  } loops[] = {
      {{"loop"}, "loop: cannot open: a loop of symbolic links\n"},
      {{"there"}, "there: cannot open: a loop of symbolic links\n"},
      {{"loop/"}, "loop/: cannot open: a loop of symbolic links\n"},
      {{"looping"}, "looping/x.ics: cannot open: a loop of symbolic links\n"},
      {{"--book=loop"}, "loop: cannot open: a loop of symbolic links\n"},
  };
  for (const auto& c : loops) {
    // The CSV on standard input matters to --book=loop, which names no input file. There the input
    // is good and the book's own name is the loop.
    result = CompanionTest::Import(csv, c.args);
    EXPECT_EQ(result.status, 1) << c.args[0];
    EXPECT_EQ(result.err, "kalvet-import: " + c.err) << c.args[0];
  }
  // Covers all the imports since the book was made writable, the successful one of largest.csv
  // included.
  EXPECT_EQ(Book(), EmptyFile());
  // An unknown character set counts as a wrong command line, with status 2. The wording depends on
  // the build, since one with built-in conversions alone has the same answer for every set it
  // cannot convert.
  result = CompanionTest::Import("", {"--encoding=NO-SUCH-SET"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "kalvet-import: " +
                (kBuiltinCharsetsOnly ? NotConverted("NO-SUCH-SET")
                                      : std::string("unknown character set 'NO-SUCH-SET'")) +
                "\nTry 'kalvet-import --help' for more information.\n");
}

// The messages are compared whole, so a changed translation must be changed here as well. The
// program's name, file names and quoted values stay as they are in English.
TEST_F(Import, MessagesInJapanese) {
  if (!KALVET_HAVE_CATALOGUES) {
    KALVET_SKIP() << "no message catalogue: msgfmt (Debian: gettext) was missing at configure time";
  }
  const auto env = JapaneseEnv("UTF-8");
  // The runs below dereference env, so they need the locale to have been built.
  if (!env) KALVET_SKIP() << "cannot build the locale ja_JP.UTF-8 with localedef";
  MakeBook({});
  const RunResult result = CompanionTest::Import(kHeader + "2,30,A,,2000,x\r\n", {}, *env);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kalvet-import: 標準入力:2: その日はありません: 月 '2'、日 '30'\n"
            "kalvet-import: 何も取り込みませんでした。日誌は元のままです\n");
  ASSERT_EQ(symlink("loop", dir_.File("loop").c_str()), 0);
  EXPECT_EQ(CompanionTest::Import("", {"loop"}, *env).err,
            "kalvet-import: loop: 開けません: シンボリックリンクが輪になっています\n");
  // The input is quoted in the locale's character set.
  const std::string header = "month,day,category,year,text,色\r\n";
  EXPECT_EQ(CompanionTest::Import(header, {}, *env).err,
            "kalvet-import: 標準入力:1: 欄 '色' はありません\n"
            "kalvet-import: 何も取り込みませんでした。日誌は元のままです\n");
  const auto sjis = JapaneseEnv("SHIFT_JIS");
  // The checks under UTF-8 have already run by this point; a missing Shift_JIS locale leaves out
  // just the last one.
  if (!sjis) KALVET_SKIP() << "cannot build the locale ja_JP.SHIFT_JIS with localedef";
  // The input is UTF-8 and is declared so, while the messages go out in Shift_JIS, so the quoted
  // name has to be converted on its way.
  const std::string err = CompanionTest::Import(header, {"--encoding=UTF-8"}, *sjis).err;
  // 色 is E8 89 B2 in the input and 90 46 in Shift_JIS. Looking for the two bytes between their
  // quotes shows the conversion without comparing the translated words around them.
  EXPECT_NE(err.find("'\x90\x46'"), std::string::npos) << err;
}

}  // namespace
}  // namespace kalvet_test
