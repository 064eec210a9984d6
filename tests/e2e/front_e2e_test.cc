// End-to-end tests of the command front end: the usage screen, the reports and where they appear,
// the conversion of command words and console text, and how a run ends on the terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace kalvet_test {
namespace {

// The usage screen, line by line, without the line ends.
const std::vector<Message> kUsageLines = {
    {"KALVET Ver1.00  (C) 2026 Kalvet.", "KALVET Ver1.00  (C) 2026 Kalvet."},
    {"", ""},
    {"--- \xb5\xcc\xdf\xbc\xae\xdd " + std::string(57, '-'), "--- ｵﾌﾟｼｮﾝ " + std::string(57, '-')},
    {" NEW   \x90V\x8bK\x83"
     "f\x81[\x83^\x8d\xec\x90\xac ",
     " NEW   新規データ作成 "},
    {" R     \x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x95\x5c\x8e\xa6   "
     "\x97\xe1)KALVET R0501    5\x8c\x8e"
     "1\x93\xfa\x82\xcc\x83"
     "f\x81[\x83^\x95\x5c\x8e\xa6",
     " R     読み込み表示   例)KALVET R0501    5月1日のデータ表示"},
    {" A,B,C \x8f\x91\x82\xab\x8d\x9e\x82\xdd       "
     "\x97\xe1)KALVET A19680501:\x95\xb6\x8e\x9a\x97\xf1(Max 60byte)",
     " A,B,C 書き込み       例)KALVET A19680501:文字列(Max 60byte)"},
    {" D     \x8d\xed \x8f\x9c          "
     "\x97\xe1)KALVET D0501,2  5\x8c\x8e"
     "1\x93\xfa\x82\xcc\x82Q\x94\xd4\x96\xda\x82\xcc\x83"
     "f\x81[\x83^\x8d\xed\x8f\x9c",
     " D     削 除          例)KALVET D0501,2  5月1日の２番目のデータ削除"},
    {std::string(68, '-'), std::string(68, '-')},
};

std::string UsageScreen(const Terminal& terminal) {
  std::string screen;
  for (const Message& line : kUsageLines) screen += terminal.Shown(line) + "\r\n";
  return screen + "\a";
}

// A report as the console shows it: the message line, its line end, then the bell.
std::string Report(const Terminal& terminal, const Message& message, bool banner) {
  return (banner ? kBanner : "") + terminal.Shown(message) + "\r\n\a";
}

std::string Args(const std::vector<std::string>& args) {
  std::string joined;
  for (const auto& arg : args) joined += "[" + arg + "]";
  return joined;
}

class FrontE2eTest : public ::testing::Test {
 protected:
  // Runs kalvet in the test's directory and checks what every run must keep: the user's terminal
  // settings back, nothing on standard output, and on a terminal nothing on standard error.
  RunResult Kalvet(std::vector<std::string> args, const Env& env = kUtf8,
                   std::vector<Step> steps = {}, bool terminal = true) {
    RunOptions options;
    options.args = std::move(args);
    options.dir = dir_.path();
    options.env = env;
    options.steps = std::move(steps);
    options.terminal = terminal;
    RunResult result = RunChecked(std::move(options));
    EXPECT_EQ(result.out, "") << "standard output must stay empty";
    if (terminal) {
      EXPECT_EQ(result.err, "");
    }
    return result;
  }

  std::string DataFile() const { return dir_.File("KALVET.DAT"); }
  bool DataFileExists() const {
    return std::filesystem::exists(std::filesystem::symlink_status(DataFile()));
  }

  // A new data file with the entries added to May 1, in order.
  void MakeDayBook(const std::vector<std::string>& adds) {
    ASSERT_EQ(Kalvet({"NEW"}).status, 0);
    for (const auto& add : adds) ASSERT_EQ(Kalvet({add}).status, 0) << add;
  }

  // Slot k (1 to 20) of May 1 as stored.
  std::string May1Slot(size_t k) const {
    const auto bytes = ReadFileBytes(DataFile());
    if (!bytes || bytes->size() < kFileSize) return {};
    return bytes->substr(kMay1 * kRecordSize + (k - 1) * kSlotSize, kSlotSize);
  }

  TempDir dir_;
};

TEST_F(FrontE2eTest, UsageScreenWithoutWords) {
  // The C and POSIX locales count as UTF-8 terminals.
  for (const std::string locale : {"C.UTF-8", "C", "POSIX"}) {
    SCOPED_TRACE(locale);
    const RunResult result = Kalvet({}, {{"LC_ALL", locale}});
    EXPECT_EQ(result.console, UsageScreen({locale, {}, false}));
    EXPECT_EQ(result.status, 0);
  }
  EXPECT_FALSE(DataFileExists());
}

// --help is the usage screen of a run without words, --version the name and version alone; both
// end with status 0 and touch no file. Further words change nothing.
TEST_F(FrontE2eTest, HelpAndVersionWords) {
  for (const Terminal& terminal : Terminals()) {
    SCOPED_TRACE(terminal.name);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"--help", "R0501"}}) {
      const RunResult result = Kalvet(args, terminal.env);
      EXPECT_EQ(result.console, UsageScreen(terminal));
      EXPECT_EQ(result.status, 0);
    }
    const RunResult result = Kalvet({"--version"}, terminal.env);
    EXPECT_EQ(result.console, "KALVET Ver1.00\r\n");
    EXPECT_EQ(result.status, 0);
  }
  EXPECT_FALSE(DataFileExists());
}

TEST_F(FrontE2eTest, UsageScreenShowsRawCp932LinesOnShiftJisTerminal) {
  const auto terminals = Terminals();
  if (terminals.size() < 2) KALVET_SKIP() << "cannot build a Shift_JIS locale with localedef";
  const Terminal& sjis = terminals[1];
  const RunResult result = Kalvet({}, sjis.env);
  EXPECT_EQ(result.console, UsageScreen(sjis));
  EXPECT_EQ(result.status, 0);

  // Eight lines of these CP932 lengths, each closed by CR LF, then the bell alone.
  const std::vector<size_t> lengths = {32, 0, 68, 22, 59, 60, 67, 68};
  std::vector<size_t> got;
  size_t start = 0;
  for (size_t end; (end = result.console.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    got.push_back(end - start);
  }
  EXPECT_EQ(got, lengths);
  EXPECT_EQ(result.console.substr(start), "\a");
}

struct ReportCase {
  std::vector<std::string> args;
  bool banner;
  const Message* message;
};

// Reports 2 to 4 come before the data file is touched: exact console bytes, status 1.
TEST_F(FrontE2eTest, CommandWordReports) {
  const std::vector<ReportCase> cases = {
      // Option letter not valid: no banner, tested before the date.
      {{"X0501"}, false, &kOptionError},
      {{"Q1399"}, false, &kOptionError},
      {{"New"}, false, &kOptionError},
      {{"nEW"}, false, &kOptionError},
      {{"news"}, false, &kOptionError},
      {{"NEW,"}, false, &kOptionError},
      {{"NEW2"}, false, &kOptionError},
      {{"new "}, false, &kOptionError},
      {{""}, false, &kOptionError},
      // Only the exact words --help and --version are more than a bad letter.
      {{"-h"}, false, &kOptionError},
      {{"--HELP"}, false, &kOptionError},
      {{"--help=1"}, false, &kOptionError},
      {{"--versio"}, false, &kOptionError},
      {{"-"}, false, &kOptionError},
      // Month: banner first for R, D; never for the add letters.
      {{"R1301"}, true, &kMonthError},
      {{"R0001"}, true, &kMonthError},
      {{"R1340"}, true, &kMonthError},
      {{"R"}, true, &kMonthError},
      {{"R501"}, true, &kMonthError},
      {{"R5,01"}, true, &kMonthError},
      {{"R-101"}, true, &kMonthError},
      {{"d1301,1"}, true, &kMonthError},
      {{"A19991301:x"}, false, &kMonthError},
      {{"A1968"}, false, &kMonthError},
      // Day.
      {{"R0230"}, true, &kDayError},
      {{"R0431"}, true, &kDayError},
      {{"r0532"}, true, &kDayError},
      {{"R05"}, true, &kDayError},
      {{"R05x1"}, true, &kDayError},
      {{"R05", "01"}, true, &kDayError},
      {{"D0230,1"}, true, &kDayError},
      {{"A19990230:x"}, false, &kDayError},
      {{"c19680500:x"}, false, &kDayError},
  };
  for (const Terminal& terminal : Terminals()) {
    for (const ReportCase& c : cases) {
      SCOPED_TRACE(terminal.name + " " + Args(c.args));
      const RunResult result = Kalvet(c.args, terminal.env);
      EXPECT_EQ(result.console, Report(terminal, *c.message, c.banner));
      EXPECT_EQ(result.status, 1);
    }
  }
  EXPECT_FALSE(DataFileExists());
}

// Report 5 for every valid date once the open fails, whatever the cause: banner for R and D only.
TEST_F(FrontE2eTest, OpenFailureReports) {
  const std::vector<ReportCase> cases = {
      {{"R0501"}, true, &kNotFoundMessage},
      {{"r0501"}, true, &kNotFoundMessage},
      {{"R0229"}, true, &kNotFoundMessage},
      {{"R0531"}, true, &kNotFoundMessage},
      {{"R0101"}, true, &kNotFoundMessage},
      {{"R1231"}, true, &kNotFoundMessage},
      {{"R$C01"}, true, &kNotFoundMessage},
      {{"R+501"}, true, &kNotFoundMessage},
      {{"R 501"}, true, &kNotFoundMessage},
      {{"R0501xyz"}, true, &kNotFoundMessage},
      {{"D0501,1"}, true, &kNotFoundMessage},
      {{"d0501;2"}, true, &kNotFoundMessage},
      {{"A19680501:x"}, false, &kNotFoundMessage},
      {{"a19680229-memo"}, false, &kNotFoundMessage},
      {{"C19681231:x", "y"}, false, &kNotFoundMessage},
  };
  for (const bool directory : {false, true}) {
    if (directory) {
      ASSERT_TRUE(std::filesystem::create_directory(DataFile()));
    }
    for (const Terminal& terminal : Terminals()) {
      for (const ReportCase& c : cases) {
        SCOPED_TRACE(std::string(directory ? "directory " : "missing ") + terminal.name + " " +
                     Args(c.args));
        const RunResult result = Kalvet(c.args, terminal.env);
        EXPECT_EQ(result.console, Report(terminal, *c.message, c.banner));
        EXPECT_EQ(result.status, 1);
        // The open never creates the file, and leaves a directory as it is.
        EXPECT_EQ(DataFileExists(), directory);
      }
    }
    if (directory) {
      EXPECT_TRUE(std::filesystem::is_empty(DataFile()));
    }
  }
}

// A word that cannot become CP932 ends the run before anything is shown or opened: with a
// directory in the data file's place, an open would give report 5 instead.
TEST_F(FrontE2eTest, UnconvertibleWordReportsBeforeAnything) {
  const std::vector<std::vector<std::string>> cases = {
      {"\xff"},                        // not UTF-8
      {"A19680501:\xe3\x81"},          // cut UTF-8 sequence
      {"A19680501:\xf0\x9f\x98\x80"},  // emoji: no CP932 form
      {"R0501", "\xf0\x9f\x98\x80"},   // a later word counts too
      {"D0501,1", "\xff"},
      {"NEW", "\xff"},
  };
  const Terminal utf8{"C.UTF-8", kUtf8, false};
  for (const bool directory : {false, true}) {
    if (directory) {
      ASSERT_TRUE(std::filesystem::create_directory(DataFile()));
    }
    for (const auto& args : cases) {
      SCOPED_TRACE(std::string(directory ? "directory " : "missing ") + Args(args));
      const RunResult result = Kalvet(args);
      EXPECT_EQ(result.console, kUnconvertible.utf8 + "\r\n\a");
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(DataFileExists(), directory);
    }
  }
  // The C locale is a UTF-8 terminal: bytes invalid in UTF-8 are refused there too.
  const RunResult result = Kalvet({"R0501", "\xff"}, {{"LC_ALL", "C"}});
  EXPECT_EQ(result.console, Report(utf8, kUnconvertible, false));
  EXPECT_EQ(result.status, 1);
}

TEST_F(FrontE2eTest, WithoutTerminalConsoleGoesToStandardError) {
  const Terminal utf8{"C.UTF-8", kUtf8, false};
  struct Case {
    std::vector<std::string> args;
    std::string shown;
    int status;
  };
  const std::vector<Case> cases = {
      {{}, UsageScreen(utf8), 0},
      {{"X0501"}, Report(utf8, kOptionError, false), 1},
      {{"R1301"}, Report(utf8, kMonthError, true), 1},
      {{"R0501"}, Report(utf8, kNotFoundMessage, true), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Args(c.args));
    const RunResult result = Kalvet(c.args, kUtf8, {}, /*terminal=*/false);
    EXPECT_EQ(result.err, c.shown);
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(result.status, c.status);
  }
}

TEST_F(FrontE2eTest, CreateWordPrintsBannerAndCreatesFile) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"NEW"}, {"new"}, {"NEW", "further", "words"}}) {
    SCOPED_TRACE(Args(args));
    std::filesystem::remove(DataFile());
    const RunResult result = Kalvet(args);
    EXPECT_EQ(result.console, kBanner);
    EXPECT_EQ(result.status, 0);
    const auto bytes = ReadFileBytes(DataFile());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), kFileSize);
  }
}

// Text typed in the terminal's charset is stored as its CP932 bytes; on a Shift_JIS terminal the
// bytes pass unchanged. The separator before the text is one character, one byte or two.
TEST_F(FrontE2eTest, AddedTextIsStoredAsCp932) {
  const std::vector<Message> texts = {
      {"\x95\xb6\x8e\x9a\x97\xf1", "文字列"},
      {"\x95\x5c", "表"},            // trail byte 5Ch
      {"\xb6\xc5", "ｶﾅ"},            // half-width katakana, one byte each
      {"\x81\x60\x81\x60", "〜～"},  // both wave dashes are 81 60
      {"\x87\x40", "①"},             // NEC row 13
      {"\xfb\xfc", "髙"},            // IBM extension
  };
  // What follows the date, separator included, and the text stored.
  struct Added {
    Message typed;
    std::string stored;
  };
  std::vector<Added> adds;
  for (const Message& text : texts)
    adds.push_back({{":" + text.cp932, ":" + text.utf8}, text.cp932});
  // A full-width separator is one character: none of its bytes reaches the text. Without a
  // separator the first kanji is the separator.
  const Message birthday{"\x92\x61\x90\xb6\x93\xfa", "誕生日"};
  for (const Message& separator :
       std::vector<Message>{{"\x81\x46", "："}, {"\x81\x41", "、"}, {"\x81\x40", "　"}}) {
    adds.push_back(
        {{separator.cp932 + birthday.cp932, separator.utf8 + birthday.utf8}, birthday.cp932});
  }
  adds.push_back({birthday, "\x90\xb6\x93\xfa"});
  for (const Terminal& terminal : Terminals()) {
    SCOPED_TRACE(terminal.name);
    MakeDayBook({});
    for (const Added& add : adds) {
      const RunResult result = Kalvet({"A19680501" + terminal.Shown(add.typed)}, terminal.env);
      EXPECT_EQ(result.console, "");
      EXPECT_EQ(result.status, 0);
    }
    for (size_t i = 0; i < adds.size(); ++i) {
      SCOPED_TRACE(adds[i].typed.utf8);
      // Slots of a new book hold spaces after the text.
      EXPECT_EQ(May1Slot(i + 1), Slot(1, 1968, adds[i].stored));
    }
  }
}

// Output produced whole with nothing to wait for reaches the terminal in one write, the same bytes
// as a write a statement would give: a list, the usage screen, a report on the command words.
TEST_F(FrontE2eTest, OutputWithoutAWaitInOneWrite) {
  const auto strace = FindInPath("strace");
  if (!strace) KALVET_SKIP() << "needs strace to count the writes";
  MakeDayBook({"A19680501:Prepare for the meeting", "B19710501:\xe4\xbc\x9a\xe8\xad\xb0",
               "C19740501:Dentist"});
  const std::vector<std::vector<std::string>> commands = {{"R0501"}, {}, {"R1301"}};
  for (const auto& words : commands) {
    SCOPED_TRACE(Args(words));
    const RunResult plain = Kalvet(words);
    const std::string trace = dir_.File("trace");
    std::vector<std::string> args = {"-e", "trace=write,writev,pwrite64", "-o", trace,
                                     KALVET_BINARY};
    args.insert(args.end(), words.begin(), words.end());
    RunOptions options;
    options.args = args;
    options.dir = dir_.path();
    options.env = kUtf8;
    options.program = *strace;
    const RunResult traced = RunChecked(std::move(options));
    EXPECT_EQ(traced.console, plain.console);
    EXPECT_EQ(traced.status, plain.status);
    std::istringstream lines(ReadFileBytes(trace).value_or(""));
    int writes = 0;
    for (std::string line; std::getline(lines, line);) writes += line.rfind("write", 0) == 0;
    EXPECT_EQ(writes, 1);
  }
}

// A Shift_JIS or EUC-JP terminal whose locale is not installed: the set is the one the locale's
// name says, whether LC_ALL or LANG names it, so its text is stored as CP932 and shown in the
// terminal's own bytes (EUC-JP on the static build: its refusal, as for any set it lacks).
TEST_F(FrontE2eTest, TerminalWithoutItsLocaleTakesTheSetFromTheName) {
  const TempDir no_locales;
  struct Case {
    std::string name;
    Env env;
    std::string text;       // 文字列ｶﾅ in the terminal's set
    std::string not_found;  // report 5 as the terminal shows it
  };
  const std::string cp932_text = "\x95\xb6\x8e\x9a\x97\xf1\xb6\xc5";
  const std::string euc_text = "\xca\xb8\xbb\xfa\xce\xf3\x8e\xb6\x8e\xc5";
  const std::string euc_not_found =
      "KALVET.DAT\xa4\xac\xb8\xab\xa4\xc4\xa4\xab\xa4\xea\xa4\xde\xa4\xbb\xa4\xf3\xa1\xa3";
  const Case cases[] = {
      {"LC_ALL=ja_JP.SJIS",
       {{"LOCPATH", no_locales.path()}, {"LC_ALL", "ja_JP.SJIS"}},
       cp932_text,
       kNotFoundMessage.cp932},
      {"LANG=ja_JP.SJIS",
       {{"LOCPATH", no_locales.path()}, {"LC_ALL", ""}, {"LANG", "ja_JP.SJIS"}},
       cp932_text,
       kNotFoundMessage.cp932},
      {"LC_ALL=ja_JP.eucJP",
       {{"LOCPATH", no_locales.path()}, {"LC_ALL", "ja_JP.eucJP"}},
       euc_text,
       euc_not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(DataFile());
    const RunResult missing = Kalvet({"R0501"}, c.env);
#ifdef KALVET_STATIC
    if (c.text == euc_text) {
      EXPECT_EQ(missing.console, UnconvertedTerminal("eucJP"));
      EXPECT_EQ(missing.status, 1);
      continue;
    }
#endif
    EXPECT_EQ(missing.console, kBanner + c.not_found + "\r\n\a");
    EXPECT_EQ(missing.status, 1);
    ASSERT_EQ(Kalvet({"NEW"}, c.env).status, 0);
    const RunResult added = Kalvet({"A19680501:" + c.text}, c.env);
    EXPECT_EQ(added.console, "");
    EXPECT_EQ(added.status, 0);
    EXPECT_EQ(May1Slot(1), Slot(1, 1968, cp932_text));
    const RunResult listed = Kalvet({"R0501"}, c.env);
    EXPECT_EQ(listed.console, kBanner + "A [ 1] 1968. 5. 1:" + c.text + "\r\n");
    EXPECT_EQ(listed.status, 0);
  }
}

// Signals while the delete question waits: the break shows ^C and ends with 255, SIGTERM and
// SIGHUP end at once with the usual status; none writes the record back.
TEST_F(FrontE2eTest, SignalsWhileTheQuestionWaits) {
  struct Case {
    std::string name;
    Step step;
    int status;
    std::string tail;  // what follows the question
  };
  const std::vector<Case> cases = {
      {"SIGINT", Signal(SIGINT), 255, "^C\r\n"},
      {"typed Ctrl-C", Send("\x03"), 255, "^C\r\n"},
      {"SIGTERM", Signal(SIGTERM), 128 + SIGTERM, ""},
      {"SIGHUP", Signal(SIGHUP), 128 + SIGHUP, ""},
  };
  MakeDayBook({"A19680501:keep me"});
  const auto before = ReadFileBytes(DataFile());
  ASSERT_TRUE(before.has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = Kalvet({"D0501,1"}, kUtf8, {WaitFor(kDeleteQuestion.utf8), c.step});
    EXPECT_EQ(result.console.substr(0, kBanner.size()), kBanner);
    const std::string ending = kDeleteQuestion.utf8 + c.tail;
    ASSERT_GE(result.console.size(), ending.size());
    EXPECT_EQ(result.console.substr(result.console.size() - ending.size()), ending);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(ReadFileBytes(DataFile()), before);
  }
}

// Ctrl-Z gives the user's terminal settings back while stopped; after SIGCONT the question still
// takes one key without echo.
TEST_F(FrontE2eTest, CtrlZSuspendsAndResumesTheQuestion) {
  MakeDayBook({"A19680501:gone"});
  const RunResult result =
      Kalvet({"D0501,1"}, kUtf8,
             {WaitFor(kDeleteQuestion.utf8), SuspendResume(), WaitForKeyWait(), Send("y")});
  EXPECT_TRUE(result.suspended_termios_restored);
  const std::string ending = kDeleteQuestion.utf8;
  ASSERT_GE(result.console.size(), ending.size());
  EXPECT_EQ(result.console.substr(result.console.size() - ending.size()), ending);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(May1Slot(1).substr(0, 1), std::string(1, '\0'));
}

}  // namespace
}  // namespace kalvet_test
