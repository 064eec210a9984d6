// A book through a CSV backup and back: the export's CSV imported into an empty book gives the same
// notes, slot by slot, in every character set, and raw control characters are kept as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import_fixture.h"

namespace kalvet_test {
namespace {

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

}  // namespace
}  // namespace kalvet_test
