// The Windows build against the POSIX build: the same commands, run by both without a console
// (console text on standard error, keys from standard input), must give the same exit status,
// the same bytes on standard output and standard error and the same data file, and a data file
// that either build wrote is read and changed by the other without a difference.
//
// The Windows program runs under wine: KALVET_WINDOWS_PROGRAM names kalvet.exe, and wine runs
// in the prefix that WINEPREFIX names (tools/check-windows sets both and prepares the prefix), else
// in wine's default prefix. Without KALVET_WINDOWS_PROGRAM or wine the tests skip. Wine runs
// without address space randomization (setarch -R), as tools/check-windows runs it: with it, now
// and then a library lands where wine maps its shared user data, and wine fails to start at all
// ("failed to map the shared user data", status 1, nothing shown).
// The POSIX build runs in a Shift_JIS locale, so that it writes CP932 bytes as the Windows build
// does to a file or a pipe; the words reach it as CP932 bytes and reach wine as UTF-8.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "japanese_locales.h"
#include "pty_harness.h"
#include "support/records.h"
#include "support/skip.h"
#include "test_files.h"

namespace kalvet_test {
namespace {

// Text converted whole from one character set to another.
std::string Converted(const std::string& text, const char* to, const char* from) {
  const iconv_t convert = iconv_open(to, from);
  EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));
  std::string out(3 * text.size() + 1, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* target = out.data();
  size_t target_left = out.size();
  EXPECT_NE(iconv(convert, &in, &in_left, &target, &target_left), static_cast<size_t>(-1)) << text;
  iconv_close(convert);
  out.resize(out.size() - target_left);
  return out;
}

std::string Cp932(const std::string& utf8) {
  return Converted(utf8, "CP932", "UTF-8");
}

std::string Utf8(const std::string& cp932) {
  return Converted(cp932, "UTF-8", "CP932");
}

// One command as the user types it: words in UTF-8, for POSIX the same words as CP932, and the
// keys for the question. A POSIX build in a Shift_JIS locale takes every byte as it is, so a word
// that must fail to convert is given to it in a UTF-8 locale instead; what it shows is then
// compared with the Windows build's CP932 shown in UTF-8.
struct Command {
  std::vector<std::string> words;
  std::string keys = "";
  bool posix_in_utf8 = false;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string console;
  std::optional<std::string> file;
};

class SameAsPosix : public ::testing::Test {
 protected:
  // One wine server, with the services that wine starts in every prefix, for all the runs. Were
  // the services started by one of the runs, they would inherit its standard output and error
  // and keep them open long after the run. A prefix named by WINEPREFIX is taken as prepared so
  // (tools/check-windows does it); the default prefix is prepared here.
  static void SetUpTestSuite() {
    if (std::getenv("KALVET_WINDOWS_PROGRAM") == nullptr || !FindInPath("wine")) return;
    if (std::getenv("WINEPREFIX") != nullptr) return;
    [[maybe_unused]] const int ignored =
        std::system("wineserver -p 60 >/dev/null 2>&1; wine wineboot </dev/null >/dev/null 2>&1");
  }

  void SetUp() override {
    const char* program = std::getenv("KALVET_WINDOWS_PROGRAM");
    if (program == nullptr || *program == '\0') {
      KALVET_SKIP() << "KALVET_WINDOWS_PROGRAM names no kalvet.exe (tools/check sets it)";
    }
    windows_program_ = program;
    const auto wine = FindInPath("wine");
    if (!wine) KALVET_SKIP() << "wine is not installed";
    wine_ = *wine;
    setarch_ = FindInPath("setarch").value_or("");
    const auto locales = ShiftJisLocaleDir();
    if (!locales) KALVET_SKIP() << "no Shift_JIS locale (localedef and the locales package)";
    locales_ = *locales;
  }

  Outcome RunIn(const std::string& dir, const Command& command, bool windows) {
    RunOptions options;
    options.dir = dir;
    options.terminal = false;
    options.stdin_data = command.keys;
    options.timeout_ms = 60000;
    if (windows) {
      options.program = setarch_.empty() ? wine_ : setarch_;
      options.args = {windows_program_};
      if (!setarch_.empty()) options.args.insert(options.args.begin(), {"-R", wine_});
      for (const std::string& word : command.words) options.args.push_back(word);
      options.env = {{"LC_ALL", "C.UTF-8"}, {"WINEDEBUG", "-all"}};
    } else {
      options.program = KALVET_BINARY;
      if (command.posix_in_utf8) {
        options.args = command.words;
        options.env = {{"LC_ALL", "C.UTF-8"}};
      } else {
        for (const std::string& word : command.words) options.args.push_back(Cp932(word));
        options.env = {{"LOCPATH", locales_}, {"LC_ALL", "ja_JP.SJIS"}};
      }
    }
    const RunResult result = kalvet_test::Run(options);
    EXPECT_EQ(result.harness_error, "") << (windows ? "windows" : "posix");
    EXPECT_FALSE(result.timed_out) << (windows ? "windows" : "posix");
    return {result.status, result.out, result.err, ReadFileBytes(dir + "/KALVET.DAT")};
  }

  // Runs the command by both builds, each in a directory that holds the given data file (none
  // when absent), and expects the same outcome; returns the POSIX build's.
  Outcome BothRun(const Command& command, const std::optional<std::string>& file) {
    TempDir posix_dir, windows_dir;
    if (file) {
      EXPECT_TRUE(WriteFileBytes(posix_dir.File("KALVET.DAT"), *file));
      EXPECT_TRUE(WriteFileBytes(windows_dir.File("KALVET.DAT"), *file));
    }
    const Outcome posix = RunIn(posix_dir.path(), command, false);
    const Outcome windows = RunIn(windows_dir.path(), command, true);
    EXPECT_EQ(windows.status, posix.status);
    EXPECT_EQ(windows.out, posix.out);
    EXPECT_EQ(command.posix_in_utf8 ? Utf8(windows.console) : windows.console, posix.console);
    EXPECT_TRUE(windows.file == posix.file) << "the data files differ";
    return posix;
  }

  std::string windows_program_;
  std::string wine_;
  std::string setarch_;  // empty: wine runs as it is
  std::string locales_;
};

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
