// The Windows build against the POSIX build: the same commands, run by both without a console
// (console text on standard error, keys from standard input), must give the same exit status,
// the same bytes on standard output and standard error and the same data file, and a data file
// that either build wrote is read and changed by the other without a difference.
//
// The POSIX build runs in a Shift_JIS locale, so that it writes CP932 bytes as the Windows build
// does to a file or a pipe; the words reach it as CP932 bytes and reach wine as UTF-8.
#include <optional>
#include <string>
#include <vector>

#include "support/records.h"
#include "test_files.h"
#include "windows_fixture.h"

namespace kalvet_test {
namespace {

std::string Described(const Command& command) {
  std::string text;
  for (const std::string& word : command.words) text += "[" + word + "]";
  return text + " keys [" + command.keys + "]";
}

// A day with Japanese notes, an NEC special character, half-width katakana, a damaged length, a
// category no writer uses and a lone lead byte left by the 60-byte cut.
std::string CraftedDay() {
  std::string lengthy = Slot(2, -123, std::string(60, 'z'));
  lengthy[3] = static_cast<char>(200);
  return RecordOf({
      Slot(1, 1968, Cp932("誕生日 花を買う")),
      Slot(1, 2001, "\x87\x40\xb6\xc5"),
      Slot(2, 2024, Cp932("会議")),
      lengthy,
      Slot(3, 2020, Cp932("植木の植え替え")),
      Slot(9, 0, "x"),
      Slot(3, 12345, "a\x95"),
  });
}

std::string FullDay() {
  std::vector<std::string> slots;
  for (int i = 0; i < 20; ++i) slots.push_back(Slot(1 + i % 3, 2000 + i, std::string(1, 'a' + i)));
  return RecordOf(slots);
}

TEST_F(SameAsPosix, UsageScreenAndReports) {
  const std::string three =
      FileWithDay(kMay1, RecordOf({Slot(1, 1968, "a"), Slot(2, 1990, "b"), Slot(3, 2000, "c")}));
  const struct {
    Command command;
    std::optional<std::string> file;
    int status;
  } cases[] = {
      {{{}}, std::nullopt, 0},
      {{{"X0501"}}, std::nullopt, 1},
      {{{"New"}}, std::nullopt, 1},
      {{{""}}, std::nullopt, 1},
      {{{"R1301"}}, std::nullopt, 1},
      {{{"R0230"}}, std::nullopt, 1},
      {{{"A19990230:x"}}, std::nullopt, 1},
      {{{"R0501"}}, std::nullopt, 1},
      {{{"A19680501:x"}}, std::nullopt, 1},
      {{{"D0501,1"}}, std::nullopt, 1},
      {{{"B20240501:more"}}, FileWithDay(kMay1, FullDay()), 1},
      {{{"D0501,4"}}, three, 1},
      {{{"D0501,x"}}, three, 1},
      // A character that CP932 lacks.
      {{{"A19680501:caf\u00e9"}, "", true}, std::nullopt, 1},
      {{{"A19680501:x", "\U0001F600"}, "", true}, EmptyFile(), 1},
      // A file that ends before the day's record: the I/O failure report on standard output.
      {{{"R0501"}}, std::string(1000, 'x'), 100},
      {{{"A19680501:x"}}, std::string(kRecordSize * kMay1, ' '), 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Described(c.command));
    const Outcome outcome = BothRun(c.command, c.file);
    EXPECT_EQ(outcome.status, c.status);
  }
}

TEST_F(SameAsPosix, CreateListAddAndDelete) {
  const std::string crafted = FileWithDay(kMay1, CraftedDay());
  std::string long_japanese = "A19680501:x";
  for (int i = 0; i < 31; ++i) long_japanese += "日";
  const struct {
    Command command;
    std::optional<std::string> file;
  } cases[] = {
      {{{"NEW"}}, std::nullopt},
      {{{"new", "ignored"}}, crafted},
      {{{"R0501"}}, crafted},
      {{{"r0229"}}, crafted},
      {{{"R1231"}}, FileWithDay(365, FullDay())},
      {{{"A19680501:誕生日", "花を買う"}}, crafted},
      {{{"c20200229-植木", "", "x"}}, EmptyFile()},
      {{{"A19680501:" + std::string(70, 'x'), "more"}}, EmptyFile()},
      {{{long_japanese}}, EmptyFile()},
      {{{"B-0010101:①ｶﾅ～"}}, EmptyFile()},
      {{{"D0501,2"}, "y"}, crafted},
      {{{"D0501,1"}, "Y"}, crafted},
      {{{"d0501,+3"}, "\r"}, crafted},
      {{{"D0501,2"}, "n"}, crafted},
      {{{"D0501,2"}, "N"}, crafted},
      {{{"D0501,2"}, "\x1b"}, crafted},
      {{{"D0501,7"}, Cp932("ハ")}, crafted},  // its second byte is n
      {{{"D0501,5"}, "xq Y"}, crafted},
      {{{"D0501,65537"}, ""}, crafted},  // the end of the keys declines
      {{{"D0501;6"}, "y"}, crafted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Described(c.command));
    const Outcome outcome = BothRun(c.command, c.file);
    EXPECT_EQ(outcome.status, 0);
  }
}

// The same session in three directories: by the POSIX build alone, by the Windows build alone,
// and by the two in turn, each going on with the file the other wrote.
TEST_F(SameAsPosix, EitherBuildGoesOnWithTheOthersFile) {
  const std::vector<Command> session = {
      {{"NEW"}},
      {{"A19680501:誕生日", "花を買う"}},
      {{"C20200501:植木の植え替え"}},
      {{"B20240501:会議"}},
      {{"a20010501-second"}},
      {{"D0501,2"}, "y"},
      {{"D0501,1"}, "n"},
      {{"A20000229:閏日"}},
      {{"b19991231:大晦日"}},
      {{"D0501,3"}, "\r"},
      {{"C19680501:" + std::string(60, 'z') + "cut"}},
      {{"D1231,1"}, "Y"},
      {{"A20240501:最後"}},
      {{"R0501"}},
  };
  TempDir posix_dir, windows_dir, both_dir;
  for (size_t i = 0; i < session.size(); ++i) {
    SCOPED_TRACE(Described(session[i]));
    const Outcome posix = RunIn(posix_dir.path(), session[i], false);
    const Outcome windows = RunIn(windows_dir.path(), session[i], true);
    const Outcome both = RunIn(both_dir.path(), session[i], i % 2 == 1);
    EXPECT_EQ(posix.status, 0);
    EXPECT_EQ(windows.status, 0);
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(windows.console, posix.console);
    EXPECT_EQ(both.console, posix.console);
    ASSERT_TRUE(posix.file.has_value());
    EXPECT_TRUE(windows.file == posix.file) << "the Windows build's file differs";
    EXPECT_TRUE(both.file == posix.file) << "the file written in turn differs";
  }
}

}  // namespace
}  // namespace kalvet_test
