// kalvet-import's iCalendar, vCard and JSON, through the real executables: every slot of a book
// back from each export, merges of a book's own exports that add nothing however often they run,
// and refusals that tell their places and leave the book alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "companion_support.h"

namespace kalvet_test {
namespace {

// The tests below follow one pattern: set a book, run the export or import on it, then compare
// standard error, the status and the book's bytes with exact expectations.
class ImportFormats : public CompanionTest {
 protected:
  // A failed export is recorded as a test failure but does not stop the test, so the caller still
  // compares whatever came out.
  std::string Exported(std::vector<std::string> args) {
    const RunResult result = Export(std::move(args));
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }
};

// An iCalendar text without its DTSTAMP lines, which give the time of the book's last change.
std::string WithoutStamps(std::string text) {
  // Erasing moves the rest of the text up to the same position, so the search goes on from there
  // without skipping a stamp. The + 2 takes the CRLF along, so each stamp line must end with one.
  // Text without stamps, such as CSV or JSON here, comes back unchanged.
  for (size_t at = text.find("DTSTAMP:"); at != std::string::npos; at = text.find("DTSTAMP:", at)) {
    text.erase(at, text.find("\r\n", at) + 2 - at);
  }
  return text;
}

// The count is of pieces, not bytes: a two-byte character repeated 30 times gives 60 bytes.
std::string Repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// Slots that a calendar cannot show as they are: every control byte, Japanese, texts of 60
// bytes, February 29 from leap and common years, years 0, negative, 9999 and the ends of the
// field, categories beyond C. Each day is grouped as kalvet keeps it: A, B, C, then the others.
std::string BookOfEverything(bool with_undecodable) {
  // Bytes 0x01 to 0x1f and 0x7f, 32 in all, which fits the 60 bytes of a note. Byte 0 is left out.
  std::string controls;
  for (int b = 1; b < 0x20; ++b) controls += static_cast<char>(b);
  controls += '\x7f';
  std::string book = EmptyFile();
  // Replaces the whole record at its offset in the file, so a second call for the same index would
  // drop the slots of the first.
  auto day = [&](size_t index, const std::vector<std::string>& slots) {
    book.replace(index * kRecordSize, kRecordSize, RecordOf(slots));
  };
  day(0, {Slot(1, 0, "year 0"), Slot(1, 32767, "the last year"), Slot(2, -123, "negative"),
          Slot(2, -32768, "the first year"), Slot(3, 9999, "9999")});
  // Records count from 0 through a leap year: 31 days of January and 28 of February come before,
  // so 59 is February 29.
  day(59, {Slot(1, 2000, "leap year"), Slot(2, 2001, "common year"), Slot(3, 0, "no year")});
  // Texts are given as raw CP932 bytes, since they go straight into the record. The two long ones
  // fill exactly 60 bytes, once with single-byte and once with two-byte characters, so that a
  // limit off by one would show.
  day(kMay1,
      {Slot(1, 1968, "\x92\x61\x90\xb6\x93\xfa"),  // 誕生日
       Slot(1, 1, controls), Slot(1, 4, "\x81\x7c\x81\x61\x81\x91\x81\x92\x81\xca ;,\\\""),
       Slot(2, 2, std::string(60, 'x')), Slot(3, 3, Repeated("\x8a\xbf", 30)),
       Slot(4, 1990, "category 4"), Slot(65, 1991, "category 65"), Slot(255, 1, "category 255")});
  // The first text is 59 letters and the lead byte, again exactly 60 bytes. Record 365 is December
  // 31, the last of the file.
  if (with_undecodable) {
    // A lone lead byte that kalvet's own cut leaves, and bytes that are no characters.
    day(365, {Slot(1, 5, std::string(59, 'a') + "\x95"), Slot(2, 6, "x\x80y\xa0\xfd\x85\x40z")});
  }
  return book;
}

TEST_F(ImportFormats, EveryExportGivesBackEverySlot) {
  const struct {
    const char* format;
    bool undecodable;  // the format keeps bytes that are no characters too
  } cases[] = {{"csv", false}, {"json", false}, {"ics", true}};
  for (const auto& c : cases) {
    const std::string original = BookOfEverything(c.undecodable);
    SetBook(original);
    const std::string exported = Exported({std::string("--format=") + c.format});
    // The book is emptied between export and import, so every slot found afterwards must have come
    // from the exported text.
    SetBook(EmptyFile());
    const RunResult result = Import(exported);
    EXPECT_EQ(result.status, 0) << c.format << ": " << result.err;
    EXPECT_EQ(result.err, "") << c.format;
    EXPECT_EQ(MeaningfulDifferences(original, Book()), "") << c.format;
    // A second export must also give the same text. The import has changed the book in between, so
    // the stamps may differ and are removed from both sides.
    EXPECT_EQ(WithoutStamps(Exported({std::string("--format=") + c.format})),
              WithoutStamps(exported))
        << c.format;
  }
}

TEST_F(ImportFormats, MergeOfItsOwnExportAddsNothingRunAfterRun) {
  // kalvet's own cut leaves a lone lead byte; − ‖ ¢ £ ¬ have other code points in EUC-JP.
  MakeBook({"A19680501:誕生日", "B20000229:" + std::string(59, 'a') + "文字", "C20240501:−‖¢£¬",
            "A19990703:twice", "A19990703:twice"});
  // The second note's text would need 63 bytes in CP932, 59 letters and two characters of two
  // bytes each, so it is cut in the middle of the first character.
  const std::string book = Book();
  const struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"--format=csv"}},
      {{"--format=csv", "--encoding=CP932"}},
      {{"--format=csv", "--encoding=EUC-JP"}},
      {{"--format=json"}},
      {{"--format=ics"}},
  };
  for (const auto& c : cases) {
    // The size is tested first because most cases have no second argument to look at.
    const bool euc = c.args.size() == 2 && c.args[1] == "--encoding=EUC-JP";
    if (euc && kBuiltinCharsetsOnly) continue;
    const std::string exported = Exported(c.args);
    std::vector<std::string> args = {"--merge"};
    // The import has to read the bytes in the encoding the export wrote them in, so it gets the
    // same option.
    if (c.args.size() == 2) args.push_back(c.args[1]);
    // The book is not reset between runs, so a note added by one run would show in the next as
    // well.
    for (int run = 1; run <= 3; ++run) {
      const RunResult result = Import(exported, args);
      EXPECT_EQ(result.status, 0) << c.args.back() << ": " << result.err;
      // The two identical notes count separately, which makes 5 and not 4.
      EXPECT_EQ(result.err, "kalvet-import: notes added: 0; already in the book: 5\n")
          << c.args.back() << ", run " << run;
      EXPECT_EQ(Book(), book) << c.args.back() << ", run " << run;
    }
  }
  // A text that the import cuts inside a character is the same note the next time.
  const std::string csv =
      "month,day,category,year,text\n1,2,A,2020," + std::string(59, 'b') + "文字\n";
  // The expected ends of the message for three runs in a row. Only the first adds the note; later
  // ones must compare the text as cut, not as given, to find it. Unlike kalvet's own cut, the
  // import's leaves no half character: 59 letters and a two-byte character make 61 bytes, so 59
  // are kept.
  const std::string counts[] = {"1; already in the book: 0", "0; already in the book: 1",
                                "0; already in the book: 1"};
  for (const std::string& count : counts) {
    const RunResult result = Import(csv, {"--merge"});
    EXPECT_EQ(result.err,
              "kalvet-import: standard input:2: the text is longer than the 60 bytes of a note; "
              "its first 59 bytes are kept\n"
              "kalvet-import: notes added: " +
                  count + "\n");
  }
}

TEST_F(ImportFormats, FilesFoldersAndStandardInputAreOneImport) {
  MakeBook({});
  const std::string event =
      "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART;VALUE=DATE:20240101\nSUMMARY:from %\nEND:VEVENT\n"
      "END:VCALENDAR\n";
  auto calendar = [&](const std::string& name) {
    std::string text = event;
    text.replace(text.find('%'), 1, name);
    return text;
  };
  // The files are written out of order, one with its extension in capitals and one hidden, to show
  // which are picked up and in which order.
  ASSERT_EQ(mkdir(dir_.File("vdir").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFileBytes(dir_.File("vdir/b.ics"), calendar("b")));
  ASSERT_TRUE(WriteFileBytes(dir_.File("vdir/a.ICS"), calendar("a")));
  ASSERT_TRUE(WriteFileBytes(dir_.File("vdir/.hidden.ics"), calendar("hidden")));
  ASSERT_TRUE(WriteFileBytes(dir_.File("vdir/c.vcf"),
                             "BEGIN:VCARD\nVERSION:3.0\nFN:c\n"
                             "BDAY:2000-01-01\nEND:VCARD\n"));
  ASSERT_TRUE(WriteFileBytes(dir_.File("notes.json"),
                             "[{\"month\":1,\"day\":1,\"category\":\"B\",\"year\":1,"
                             "\"text\":\"json\"}]"));
  const RunResult result = Import(calendar("stdin"), {"notes.json", "vdir", "-"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The folder's files come in by name, a, b, c, and the hidden one not at all. The JSON note was
  // named first but stands last, because category B follows A within the day.
  EXPECT_EQ(Exported({}),
            "01-01 A  1 2024 from a\n01-01 A  2 2024 from b\n01-01 A  3 2000 c\n"
            "01-01 A  4 2024 from stdin\n01-01 B  5    1 json\n");

  // One file wrong: nothing of the others comes in either; --book names another book.
  const std::string book = Book();
  ASSERT_EQ(mkdir(dir_.File("empty").c_str(), 0755), 0);
  // The valid notes.json comes before the folder that fails, so a note written too early would be
  // caught here.
  RunResult refused = Import("", {"notes.json", "empty"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "kalvet-import: empty: no .ics or .vcf file in the folder\n"
            "kalvet-import: nothing was imported; the book is unchanged\n");
  EXPECT_EQ(Book(), book);
  ASSERT_TRUE(WriteFileBytes(dir_.File("other.dat"), EmptyFile()));
  // The same event went to category A above; the option moves it to C.
  EXPECT_EQ(Import("", {"--book=other.dat", "--category=C", "vdir/b.ics"}).status, 0);
  EXPECT_EQ(Book(), book);
  EXPECT_EQ(Exported({"other.dat"}), "01-01 C  1 2024 from b\n");
  EXPECT_EQ(Exported({"--book=other.dat"}), "01-01 C  1 2024 from b\n");
}

TEST_F(ImportFormats, RefusalsTellTheirPlacesAndLeaveTheBookAlone) {
  MakeBook({"A19680501:誕生日"});
  const std::string book = Book();
  const std::string nothing = "kalvet-import: nothing was imported; the book is unchanged\n";
  auto at = [](int line, const std::string& message) {
    return "kalvet-import: standard input:" + std::to_string(line) + ": " + message + "\n";
  };
  auto vevent = [](const std::string& lines) {
    return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
  };
  std::string many = "[";
  for (int i = 0; i < 25; ++i) many += std::string(i ? "," : "") + "\n{\"month\":13}";
  many += "\n]";
  std::string many_told;
  for (int i = 0; i < 20; ++i) many_told += at(i + 2, "the month is no whole number from 1 to 12");
  const struct {
    const char* name;
    std::string input;
    std::string err;
  } cases[] = {
      {"not UTF-8", vevent("DTSTART;VALUE=DATE:20240101\r\nSUMMARY:\x92\x61\r\n"),
       at(2, "bytes that are not valid UTF-8")},
      {"no date", vevent("DTSTART;VALUE=DATE:20230229\r\n"),
       at(2, "a date that is no day of the calendar")},
      {"a line without a value", vevent("DTSTART;VALUE=DATE:20240101\r\nSUMMARY\r\n"),
       at(4, "a line without the ':' before its value")},
      {"END out of place", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VTODO\nEND:VCALENDAR\n",
       at(3, "an END or BEGIN out of place") +
           "kalvet-import: skipped (events without a date): 1\n"},
      {"unclosed", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20240101\n",
       at(3, "the text ends inside a component it began")},
      {"kalvet's own year out of range",
       vevent("DTSTART;VALUE=DATE:20240101\r\nX-KALVET-YEAR:32768\r\n"),
       at(4, "the year is no whole number from -32768 to 32767")},
      {"a card's birthday", "BEGIN:VCARD\nVERSION:3.0\nFN:x\nBDAY:1968-13-01\nEND:VCARD\n",
       at(4, "a date that is no day of the calendar")},
      {"JSON grammar", "[{\"month\":1,}]", at(1, "not JSON as kalvet-export writes it")},
      {"a JSON object", "{\"month\":1}", at(1, "not JSON as kalvet-export writes it")},
      {"JSON fields",
       "[\n{\"month\":1,\"day\":1,\"category\":\"A\",\"text\":\"x\"},\n"
       "{\"month\":1,\"day\":1,\"category\":\"D\",\"year\":1,\"text\":\"x\"},\n"
       "{\"month\":2,\"day\":30,\"category\":4,\"year\":1,\"text\":\"x\"},\n"
       "{\"month\":1,\"day\":1,\"category\":\"A\",\"year\":1.5,\"text\":\"x\"},\n"
       "{\"month\":1,\"day\":1,\"category\":\"A\",\"year\":1,\"text\":3}\n]",
       at(2, "the note has no 'year'") +
           at(3, "the category is none of A, B and C, nor a number from 1 to 255") +
           at(4, "no such day of the year") +
           at(5, "the year is no whole number from -32768 to 32767") +
           at(6, "the text is no string")},
      {"at most 20 problems", many, many_told + "kalvet-import: 5 more problems not shown\n"},
  };
  for (const auto& c : cases) {
    const RunResult result = Import(c.input);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.err, c.err + nothing) << c.name;
    EXPECT_EQ(Book(), book) << c.name;
  }
}

}  // namespace
}  // namespace kalvet_test
