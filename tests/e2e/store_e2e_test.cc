// The day book store through the real executable: the file it writes, the lines it lists, the
// delete question, file failures real and injected, and the lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "call_trace.h"
#include "e2e_support.h"

namespace kalvet_test {
namespace {

class Store : public ::testing::Test {
 protected:
  RunResult Kalvet(std::vector<std::string> args, std::vector<Step> steps = {},
                   std::string program = KALVET_BINARY, const Env& env = {}) {
    return RunChecked(dir_.path(), std::move(args), std::move(steps), std::move(program), env);
  }

  // Runs a command that must succeed silently or with the given console bytes.
  void Succeeds(std::vector<std::string> args, const std::string& console = "") {
    const RunResult result = Kalvet(args);
    EXPECT_EQ(result.status, 0) << args[0];
    EXPECT_EQ(result.console, console) << args[0];
    EXPECT_EQ(result.out, "") << args[0];
  }

  std::string Data() { return ReadFileBytes(dir_.File("KALVET.DAT")).value_or("<missing>"); }
  std::string Day(size_t index) { return Data().substr(kRecordSize * index, kRecordSize); }
  void SetData(const std::string& bytes) {
    ASSERT_TRUE(WriteFileBytes(dir_.File("KALVET.DAT"), bytes));
  }

  // The file must be an empty one but for the record of one day.
  void ExpectOnlyDay(size_t index, const std::string& record) {
    const std::string expected = FileWithDay(index, record);
    const std::string data = Data();
    ASSERT_EQ(data.size(), kFileSize);
    for (size_t r = 0; r < 366; ++r) {
      EXPECT_EQ(data.substr(r * kRecordSize, kRecordSize),
                expected.substr(r * kRecordSize, kRecordSize))
          << "record " << r;
    }
  }

  TempDir dir_;
};

std::string Line(const std::string& text) {
  return text + "\r\n";
}

// Answers the delete question. Keys typed before the program has discarded the type-ahead, just
// after the question shows, would be lost, so the answer waits until the program waits for a key.
std::vector<Step> Answer(const std::string& keys) {
  return {WaitFor(kQuestion), WaitForKeyWait(), Send(keys)};
}

TEST_F(Store, CreateWritesTheWholeEmptyFile) {
  const mode_t mask = umask(0);
  umask(mask);
  Succeeds({"NEW", "ignored"}, kBanner);
  EXPECT_EQ(Data(), EmptyFile());
  struct stat status;
  ASSERT_EQ(stat(dir_.File("KALVET.DAT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
  // Over an existing file, without a question.
  SetData("old entries");
  Succeeds({"new"}, kBanner);
  EXPECT_EQ(Data(), EmptyFile());
  Succeeds({"R1231"}, kBanner);
  Succeeds({"R0229"}, kBanner);
}

TEST_F(Store, FullSession) {
  Succeeds({"NEW"}, kBanner);
  Succeeds({"A19680501:Birthday"});
  Succeeds({"C19750501:文字列", "テスト"});
  Succeeds({"B19900501:memo"});
  Succeeds({"a20010501-second", "A"});
  Succeeds({"R0501"}, kBanner + Line("A [ 1] 1968. 5. 1:Birthday") +
                          Line("A [ 2] 2001. 5. 1:second A") + Line("B [ 3] 1990. 5. 1:memo") +
                          Line("C [ 4] 1975. 5. 1:文字列 テスト"));
  const std::string cp932_c = "\x95\xB6\x8E\x9A\x97\xF1 \x83\x65\x83\x58\x83\x67";
  const std::string before = RecordOf({Slot(1, 1968, "Birthday"), Slot(1, 2001, "second A"),
                                       Slot(2, 1990, "memo"), Slot(3, 1975, cp932_c)});
  ExpectOnlyDay(kMay1, before);

  // Declining answers leave the record as it was, though it is written back.
  const struct {
    const char* ordinal;
    std::string keys;
    std::string shown;
  } declines[] = {
      {"D0501,2", "n", "A [ 2] 2001. 5. 1:second A"},
      {"D0501;2", "N", "A [ 2] 2001. 5. 1:second A"},
      {"d0501,02", "\x1b", "A [ 2] 2001. 5. 1:second A"},
      // ハ arrives as 83h 6Eh: the second byte is n.
      {"D0501,4", "ハ", "C [ 4] 1975. 5. 1:文字列 テスト"},
      // A full-width separator: the ordinal follows both of its bytes.
      {"D0501，2", "n", "A [ 2] 2001. 5. 1:second A"},
      {"D0501、4", "n", "C [ 4] 1975. 5. 1:文字列 テスト"},
      // Keys that are no answer are dropped and the question waits on.
      {"D0501,+3", "x\x1b[B\x1bOP\x1b[15~q n", "B [ 3] 1990. 5. 1:memo"},
  };
  for (const auto& d : declines) {
    const RunResult result = Kalvet({d.ordinal}, Answer(d.keys));
    EXPECT_EQ(result.status, 0) << d.ordinal;
    EXPECT_EQ(result.console, kBanner + Line(d.shown) + kQuestion) << d.ordinal;
    ExpectOnlyDay(kMay1, before);
  }

  // y deletes: the slot keeps its year and text and moves behind the entries.
  RunResult result = Kalvet({"D0501,1"}, Answer("y"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, kBanner + Line("A [ 1] 1968. 5. 1:Birthday") + kQuestion);
  ExpectOnlyDay(kMay1, RecordOf({Slot(1, 2001, "second A"), Slot(2, 1990, "memo"),
                                 Slot(3, 1975, cp932_c), Slot(0, 1968, "Birthday")}));

  // An arrow key is dropped, then y answers.
  result = Kalvet({"D0501,3"}, {WaitFor(kQuestion), WaitForKeyWait(), Send("\x1b[A"),
                                WaitForKeyWait(), Send("y")});
  EXPECT_EQ(result.console, kBanner + Line("C [ 3] 1975. 5. 1:文字列 テスト") + kQuestion);
  ExpectOnlyDay(kMay1, RecordOf({Slot(1, 2001, "second A"), Slot(2, 1990, "memo"),
                                 Slot(0, 1975, cp932_c), Slot(0, 1968, "Birthday")}));

  result = Kalvet({"D0501,1"}, Answer("Y"));
  EXPECT_EQ(result.status, 0);
  result = Kalvet({"D0501,1"}, Answer("\r"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, kBanner + Line("B [ 1] 1990. 5. 1:memo") + kQuestion);
  Succeeds({"R0501"}, kBanner);
  const std::string emptied = RecordOf({Slot(0, 1990, "memo"), Slot(0, 2001, "second A"),
                                        Slot(0, 1975, cp932_c), Slot(0, 1968, "Birthday")});
  ExpectOnlyDay(kMay1, emptied);

  // The next add reuses the first empty slot, over its stale bytes.
  Succeeds({"B20240501:me"});
  ExpectOnlyDay(kMay1, RecordOf({Slot(2, 2024, "me", "mo"), Slot(0, 2001, "second A"),
                                 Slot(0, 1975, cp932_c), Slot(0, 1968, "Birthday")}));
}

TEST_F(Store, KeyTypedBeforeTheQuestionIsDiscarded) {
  Succeeds({"NEW"}, kBanner);
  Succeeds({"A19680501:keep"});
  const std::string before = Data();
  // Holding the lock keeps the program before its question while the key is typed.
  LockHolder other_run(dir_.File("KALVET.DAT"));
  const RunResult result =
      Kalvet({"D0501,1"}, {WaitFor(kWaiting), Send("y"), other_run.ReleaseStep(),
                           WaitFor(kQuestion), WaitForKeyWait(), Send("n")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, kBanner + kWaiting + Line("A [ 1] 1968. 5. 1:keep") + kQuestion);
  EXPECT_EQ(Data(), before);
}

TEST_F(Store, ListShowsCraftedRecordsAsStored) {
  std::string file = EmptyFile();
  std::string lengthy = Slot(2, -123, std::string(60, 'z'));
  lengthy[3] = static_cast<char>(200);  // a damaged length byte
  const std::string record = RecordOf({
      kEmptySlot,
      Slot(1, -5, "abc"),
      Slot(9, 0, "x"),
      kEmptySlot,
      Slot(3, 12345, ""),
      lengthy,
      Slot(1, -32768, "trailing  "),
      Slot(255, 2001, "a\x95"),  // a lone lead byte left by the 60-byte cut
      // An unmapped pair, bytes that start no character, an NEC special character.
      Slot(1, 7, "\x85\x40x\x80\xA0\xFDy\x87\x40"),
  });
  file.replace(365 * kRecordSize, kRecordSize, record);
  SetData(file);
  Succeeds({"R1231"}, kBanner + Line("A [ 1]   -5.12.31:abc") + Line("[ 2]    0.12.31:x") +
                          Line("C [ 3] 12345.12.31:") +
                          Line("B [ 4] -123.12.31:" + std::string(60, 'z')) +
                          Line("A [ 5] -32768.12.31:trailing  ") + Line("[ 6] 2001.12.31:a\uFFFD") +
                          Line("A [ 7]    7.12.31:\uFFFDx\uFFFD\uFFFD\uFFFDy\u2460"));
  EXPECT_EQ(Data(), file);

  // Twenty entries take two-digit ordinals from 10 on.
  std::vector<std::string> slots;
  for (int i = 0; i < 20; ++i) slots.push_back(Slot(1, 2000 + i, std::string(1, 'a' + i)));
  file.replace(0, kRecordSize, RecordOf(slots));
  SetData(file);
  const RunResult result = Kalvet({"r0101"});
  EXPECT_EQ(result.console.substr(kBanner.size(), 24), Line("A [ 1] 2000. 1. 1:a") + "A [");
  EXPECT_NE(result.console.find(Line("A [20] 2019. 1. 1:t")), std::string::npos);
}

TEST_F(Store, ListInAShiftJisTerminalShowsTheStoredBytes) {
  const auto locales = ShiftJisLocaleDir();
  if (!locales) KALVET_SKIP() << "no Shift_JIS locale";
  Succeeds({"NEW"}, kBanner);
  Succeeds({"A19680501:文字列"});
  RunOptions options;
  options.args = {"R0501"};
  options.dir = dir_.path();
  options.env = {{"LOCPATH", *locales}, {"LC_ALL", "ja_JP.SJIS"}};
  const RunResult result = kalvet_test::Run(options);
  EXPECT_EQ(result.console, kBanner + Line("A [ 1] 1968. 5. 1:\x95\xB6\x8E\x9A\x97\xF1"));
}

// The control bytes of a note never reach the terminal as they are: in the listing and in the
// delete question they show as U+FFFD on a UTF-8 terminal and as "?" on Shift_JIS and EUC-JP
// ones, where the rest of the note shows as stored or converted. The file keeps every byte.
TEST_F(Store, NoteControlBytesNeverReachTheTerminal) {
  const std::vector<std::string> notes = {
      "\x95\xB6\x8E\x9A\x97\xF1",             // 文字列
      "\x1b[2J\x1b]0;title\x07",              // clear the screen, set the window title
      std::string("a\rb\tc\x7f\x00\x0a", 8),  // CR, TAB, DEL, NUL, LF
      "\x95\x1b[m\x95\xB6",                   // a lead byte before ESC, then 文
  };
  std::vector<std::string> slots;
  for (const std::string& note : notes) slots.push_back(Slot(1, 1968, note));
  const std::string book = FileWithDay(kMay1, RecordOf(slots));
  // A locale built for the test, where localedef can build it.
  const auto built = [](std::optional<std::string> locales,
                        const std::string& name) -> std::optional<Env> {
    if (!locales) return std::nullopt;
    return Env{{"LOCPATH", *locales}, {"LC_ALL", name}};
  };
  const struct {
    std::string name;
    std::optional<Env> env;
    std::vector<std::string> notes;  // as shown
    std::string question;
  } terminals[] = {
      {"C.UTF-8",
       kUtf8,
       {"文字列", "\uFFFD[2J\uFFFD]0;title\uFFFD", "a\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFD",
        "\uFFFD\uFFFD[m文"},
       kQuestion},
      {"ja_JP.SJIS",
       built(ShiftJisLocaleDir(), "ja_JP.SJIS"),
       {notes[0], "?[2J?]0;title?", "a?b?c???", "\x95?[m\x95\xB6"},
       kDeleteQuestion.cp932},
      {"ja_JP.eucJP",
       built(EucJpLocaleDir(), "ja_JP.eucJP"),
       {"\xCA\xB8\xBB\xFA\xCE\xF3", "?[2J?]0;title?", "a?b?c???", "??[m\xCA\xB8"},
       "\xBA\xEF\xBD\xFC\xA4\xB7\xA4\xC6\xA4\xE2\xA4\xE8\xA4\xED\xA4\xB7\xA4\xA4\xA4\xC7\xA4\xB9"
       "\xA4\xAB\xA1\xA9 [Y/N] "},
  };
  for (const auto& terminal : terminals) {
    SCOPED_TRACE(terminal.name);
    if (!terminal.env) continue;
    const Env& env = *terminal.env;
    SetData(book);
    if (kBuiltinCharsetsOnly && terminal.name == "ja_JP.eucJP") {
      for (const char* word : {"R0501", "D0501,4"}) {
        const RunResult refused = Kalvet({word}, {}, KALVET_BINARY, env);
        EXPECT_EQ(refused.status, 1) << word;
        EXPECT_EQ(refused.console, UnconvertedTerminal("eucJP")) << word;
      }
      EXPECT_EQ(Data(), book);
      continue;
    }
    std::string listing = kBanner;
    for (size_t i = 0; i < notes.size(); ++i) {
      listing += Line("A [ " + std::to_string(i + 1) + "] 1968. 5. 1:" + terminal.notes[i]);
    }
    RunResult result = Kalvet({"R0501"}, {}, KALVET_BINARY, env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, listing);
    result =
        Kalvet({"D0501,4"}, {WaitFor("[Y/N] "), WaitForKeyWait(), Send("n")}, KALVET_BINARY, env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console,
              kBanner + Line("A [ 4] 1968. 5. 1:" + terminal.notes[3]) + terminal.question);
    EXPECT_EQ(Data(), book);
  }
}

TEST_F(Store, AddTextRulesReachTheFile) {
  Succeeds({"NEW"}, kBanner);
  const std::string seventy(70, 'x');
  Succeeds({"b20000229:x"});
  Succeeds({"AXXXX0229:t"});
  Succeeds({"A$7C80229:" + seventy, "dropped"});
  Succeeds({"C19990229:" + std::string(59, 'a') + "文"});
  Succeeds({"A19680229"});
  ExpectOnlyDay(59, RecordOf({Slot(1, 0, "t"), Slot(1, 1992, std::string(60, 'x')),
                              Slot(1, 1968, "", std::string(60, ' ')), Slot(2, 2000, "x"),
                              Slot(3, 1999, std::string(59, 'a') + "\x95")}));
}

TEST_F(Store, FullDayAndMissingEntries) {
  Succeeds({"NEW"}, kBanner);
  for (int i = 0; i < 19; ++i) Succeeds({"C20000101:" + std::to_string(i)});
  Succeeds({"A20000101:last"});
  const std::string full = Data();
  RunResult result = Kalvet({"B20000101:more"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.console, kDayFull);
  EXPECT_EQ(Data(), full);

  for (const char* word : {"D0101,0", "D0101,-1", "D0101,x", "D0101,", "D0101", "D0101,21"}) {
    result = Kalvet({word});
    EXPECT_EQ(result.status, 1) << word;
    EXPECT_EQ(result.console, kBanner + kNoEntry) << word;
  }
  // The ordinal keeps its low 16 bits: 65537 is 1.
  result = Kalvet({"D0101,65537"}, Answer("n"));
  EXPECT_EQ(result.console, kBanner + Line("A [ 1] 2000. 1. 1:last") + kQuestion);
  EXPECT_EQ(Data(), full);
  result = Kalvet({"D0102,1"});
  EXPECT_EQ(result.console, kBanner + kNoEntry);
}

TEST_F(Store, RealFileFailures) {
  // No file: every command but the creation reports it and creates nothing.
  for (const char* word : {"R0501", "A19680501:x", "D0501,1"}) {
    const RunResult result = Kalvet({word});
    EXPECT_EQ(result.status, 1) << word;
    EXPECT_EQ(result.console, (word[0] == 'A' ? "" : kBanner) + kNotFound) << word;
    EXPECT_FALSE(ReadFileBytes(dir_.File("KALVET.DAT")));
  }

  // A short file serves the records it holds whole.
  SetData(EmptyFile().substr(0, 128000));
  Succeeds({"R0409"}, kBanner);  // record 99
  Succeeds({"A19680409:x"});
  const std::string short_file = Data();
  for (const char* word : {"R0410", "A19680410:x", "D0410,1"}) {
    const RunResult result = Kalvet({word});
    EXPECT_EQ(result.status, 100) << word;
    EXPECT_EQ(result.out, "Runtime error 100 at 0000:0234.\r\n") << word;
    EXPECT_EQ(Data(), short_file);
  }
  SetData("");
  RunResult result = Kalvet({"R0101"});
  EXPECT_EQ(result.status, 100);
  EXPECT_EQ(result.console, kBanner);

  // A longer file works, and its extra bytes are never touched.
  SetData(EmptyFile() + "tail");
  Succeeds({"A19681231:x"});
  EXPECT_EQ(Data().substr(kFileSize), "tail");

  // A directory of that name cannot be opened or created.
  ASSERT_EQ(unlink(dir_.File("KALVET.DAT").c_str()), 0);
  ASSERT_EQ(mkdir(dir_.File("KALVET.DAT").c_str(), 0755), 0);
  result = Kalvet({"R0501"});
  EXPECT_EQ(result.console, kBanner + kNotFound);
  result = Kalvet({"NEW"});
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.console, kBanner);
  EXPECT_EQ(result.out, "Runtime error 005 at 0000:0210.\r\n");

  // A FIFO of that name: the open does not wait for a writer, and the positioning fails.
  ASSERT_EQ(rmdir(dir_.File("KALVET.DAT").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.File("KALVET.DAT").c_str(), 0644), 0);
  for (const char* word : {"R0501", "A19680501:x", "D0501,1"}) {
    result = Kalvet({word});
    EXPECT_EQ(result.status, 162) << word;
    EXPECT_EQ(result.console, word[0] == 'A' ? "" : kBanner) << word;
    EXPECT_EQ(result.out, "Runtime error 162 at 0000:0230.\r\n") << word;
  }
}

// A book of mode 0444, for a user whom the permissions bind: the list reads it; adding and
// deleting need it writable (report 5), and the creation cannot empty it.
TEST_F(Store, ReadOnlyBookCanBeListed) {
  const std::string book = FileWithDay(kMay1, RecordOf({Slot(1, 1968, "kept")}));
  SetData(book);
  ASSERT_EQ(chmod(dir_.File("KALVET.DAT").c_str(), 0444), 0);
  const struct {
    const char* word;
    int status;
    std::string console;
    std::string out;
  } cases[] = {
      {"R0501", 0, kBanner + Line("A [ 1] 1968. 5. 1:kept"), ""},
      {"r0502", 0, kBanner, ""},
      {"A19680501:x", 1, kNotFound, ""},
      {"D0501,1", 1, kBanner + kNotFound, ""},
      {"NEW", 5, kBanner, "Runtime error 005 at 0000:0210.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    RunOptions options;
    options.args = {c.word};
    options.dir = dir_.path();
    options.without_capabilities = true;
    const RunResult result = RunChecked(options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.console, c.console);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(Data(), book);
  }
}

// Started with standard input, output or error closed, the data file must not take the closed
// descriptor's number: the console, the runtime error line and the key reads stay off the file.
// May 2, the record after the one read, holds a note "yes" that a key read from the file would
// take as the answer.
TEST_F(Store, ClosedStandardDescriptorsNeverReachTheFile) {
  std::string book = FileWithDay(kMay1, RecordOf({Slot(1, 1968, "kept")}));
  book.replace((kMay1 + 1) * kRecordSize, kRecordSize, RecordOf({Slot(1, 2000, "yes")}));
  std::string deleted = book;
  deleted.replace(kMay1 * kRecordSize, kRecordSize, RecordOf({Slot(0, 1968, "kept")}));
  const std::string short_book = EmptyFile().substr(0, 100 * kRecordSize);
  const std::string asked = kBanner + Line("A [ 1] 1968. 5. 1:kept") + kQuestion;
  const struct {
    std::vector<int> closed;
    bool terminal;
    std::string word;
    std::string keys;  // typed at the question, or standard input without a terminal
    bool short_file;   // a file of 100 records, so that the read of April 10 fails
    int status;
    std::string shown;  // on the terminal, or on standard error without one
    const std::string* left;
  } cases[] = {
      {{0}, true, "D0501,1", "y", false, 0, asked, &deleted},
      {{0}, false, "D0501,1", "", false, 0, asked, &book},
      {{0, 1}, true, "D0501,1", "n", false, 0, asked, &book},
      {{0, 1}, false, "D0501,1", "", false, 0, asked, &book},
      {{1}, true, "A19680410:x", "", true, 100, "", &short_book},
      {{1}, false, "A19680410:x", "", true, 100, "", &short_book},
      {{1}, false, "R0410", "", true, 100, kBanner, &short_book},
      {{2}, true, "R0501", "", false, 0, kBanner + Line("A [ 1] 1968. 5. 1:kept"), &book},
      {{2}, false, "R0501", "", false, 0, "", &book},
      {{2}, false, "D0501,1", "n", false, 0, "", &book},
      {{0, 1, 2}, false, "D0501,1", "", false, 0, "", &book},
  };
  for (const auto& c : cases) {
    std::string closed;
    for (const int fd : c.closed) closed += std::to_string(fd) + " ";
    SCOPED_TRACE(closed + "closed, " + (c.terminal ? "terminal, " : "no terminal, ") + c.word);
    SetData(c.short_file ? short_book : book);
    RunOptions options;
    options.args = {c.word};
    options.dir = dir_.path();
    options.terminal = c.terminal;
    options.closed_fds = c.closed;
    if (c.terminal && !c.keys.empty()) options.steps = Answer(c.keys);
    if (!c.terminal) options.stdin_data = c.keys;
    const RunResult result = RunChecked(options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(c.terminal ? result.console : result.err, c.shown);
    if (c.terminal) {
      EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Data(), *c.left);
  }
}

TEST_F(Store, CreateOnAFullDisk) {
  ASSERT_EQ(symlink("/dev/full", dir_.File("KALVET.DAT").c_str()), 0);
  const RunResult result = Kalvet({"NEW"});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.console, kBanner);
  EXPECT_EQ(result.out, "Runtime error 101 at 0000:0218.\r\n");
}

// Every file operation made to fail once through the seam: the error number, the place and what
// is left of the file, then what is left once the next run has repaired what the journal allows.
// Each case names the step it breaks; the call that makes it is found in a trace of the same
// command run without a fault.
TEST_F(Store, InjectedFailures) {
  using namespace steps;
  enum class Left { kUnchanged, kEmpty, kPartial, kWritten, kHalfUntilRepaired };
  const struct {
    std::vector<std::string> args;
    StepOf step;
    const char* action;
    int status;
    const char* place;  // empty: no runtime error
    Left left;
    bool notice = false;  // the change written without its journal says so
  } cases[] = {
      {{"NEW"}, kBookOpen, "EACCES", 5, "0210", Left::kUnchanged},
      {{"NEW"}, kBookOpen, "13", 5, "0210", Left::kUnchanged},  // an errno by its number
      {{"NEW"}, kBookOpen, "EMFILE", 4, "0210", Left::kUnchanged},
      {{"NEW"}, kBookOpen, "ENOTDIR", 3, "0210", Left::kUnchanged},
      {{"NEW"}, kBookOpen, "ENXIO", 152, "0210", Left::kUnchanged},
      {{"NEW"}, kBookLock, "ENOLCK", 162, "0210", Left::kUnchanged},
      {{"NEW"}, kBookLeadsThere, "EIO", 0, "", Left::kWritten},  // taken as still the book
      // The new book is written under its own name, then takes the old one's place: until then
      // the old book stays as it was, and nothing is left of the new one.
      {{"NEW"}, kNewBookPosition, "EINVAL", 162, "0214", Left::kUnchanged},
      {{"NEW"}, kNewBookWrite, "ENOSPC", 101, "0218", Left::kUnchanged},
      {{"NEW"}, kNewBookWrite, "ENOTSUP", 162, "0218", Left::kUnchanged},  // a second name
      {{"NEW"}, Nth(kNewBookWrite, 3), "short", 101, "0218", Left::kUnchanged},
      {{"NEW"}, Nth(kNewBookWrite, 2), "EROFS", 150, "0218", Left::kUnchanged},
      {{"NEW"}, kNewBookFlush, "EIO", 160, "021C", Left::kUnchanged},
      {{"NEW"}, kNewBookRename, "EIO", 162, "0228", Left::kUnchanged},
      // The old book may not be replaced (a sticky directory, another's book): written in place.
      {{"NEW"}, kNewBookRename, "EACCES", 0, "", Left::kWritten, true},
      {{"NEW"}, kDirectoryFlush, "EIO", 160, "0224", Left::kWritten},
      // Once the new book is in place, a close that fails cannot undo it.
      {{"NEW"}, kBookClose, "EIO", 0, "", Left::kWritten},
      // Where the new book's file cannot be made, the old one is written in place, as it always
      // was, after the notice.
      {{"NEW"}, kNewBookCreate, "EACCES", 0, "", Left::kWritten, true},
      {{"R0501"}, kReadPosition, "EBADF", 6, "0230", Left::kUnchanged},
      {{"R0501"}, kRecordRead, "EIO", 161, "0234", Left::kUnchanged},
      {{"R0501"}, kRecordRead, "short", 100, "0234", Left::kUnchanged},
      {{"R0501"}, kBookClose, "EBADF", 6, "0250", Left::kUnchanged},
      // A journal that may be there but cannot be looked at: no change beside it.
      {{"A19680501:new"}, kJournalStatus, "EACCES", 5, "0280", Left::kUnchanged},
      // The journal cannot be made: the record is written in place, as it always was, after the
      // notice.
      {{"A19680501:new"}, kJournalCreate, "EACCES", 0, "", Left::kWritten, true},
      {{"A19680501:new"}, kJournalCreate, "ENOSPC", 0, "", Left::kWritten, true},
      {{"A19680501:new"}, kJournalMode, "EPERM", 0, "", Left::kWritten, true},
      {{"A19680501:new"}, kJournalWrite, "ENOSPC", 0, "", Left::kWritten, true},
      {{"A19680501:new"}, kJournalFlush, "EIO", 0, "", Left::kWritten, true},
      {{"A19680501:new"}, kDirectoryFlush, "EIO", 0, "", Left::kWritten, true},
      // The record's write fails: the old one is put back at once.
      {{"A19680501:new"}, kRecordPosition, "EINVAL", 162, "0240", Left::kUnchanged},
      {{"A19680501:new"}, kRecordWrite, "ENOSPC", 101, "0244", Left::kUnchanged},
      {{"A19680501:new"}, kRecordWrite, "EIO", 160, "0244", Left::kUnchanged},
      {{"A19680501:new"}, kRecordFlushStatus, "EIO", 162, "0248", Left::kUnchanged},
      {{"A19680501:new"}, kRecordFlush, "EIO", 160, "0248", Left::kUnchanged},
      // Half the record reached the disk, and every later write fails, the put-back too: the
      // journal stays, and the next run puts the old record back.
      {{"A19680501:new"}, kRecordWrite, "short", 101, "0244", Left::kHalfUntilRepaired},
      // The change is complete once its records are on the disk: what fails after that, the
      // journal's end and the close, cannot undo it, and the run ends as it succeeded. A journal
      // left whole finds its day new, and is removed by the next run.
      {{"A19680501:new"}, kJournalEnd, "EIO", 0, "", Left::kWritten},
      {{"A19680501:new"}, kJournalRemoval, "EACCES", 0, "", Left::kWritten},
      {{"A19680501:new"}, kBookClose, "EIO", 0, "", Left::kWritten},
  };
  const std::string old_day = RecordOf({Slot(1, 1900, "old")});
  const std::string new_day = RecordOf({Slot(1, 1900, "old"), Slot(1, 1968, "new")});
  const std::string file = FileWithDay(kMay1, old_day);
  std::map<std::string, std::vector<TracedCall>> traces;
  for (const auto& c : cases) {
    if (traces.count(c.args[0]) != 0) continue;
    SetData(file);
    RunOptions options;
    options.args = c.args;
    options.dir = dir_.path();
    ASSERT_EQ(RunTraced(options, &traces[c.args[0]]).status, 0) << c.args[0];
  }
  for (const auto& c : cases) {
    const std::string fault = FaultAt(traces[c.args[0]], c.step, c.action);
    SCOPED_TRACE(c.args[0] + " " + c.step.name + " " + c.action + " (" + fault + ")");
    SetData(file);
    const RunResult result = Kalvet(c.args, {}, KALVET_FAULT_BINARY, {{"KALVET_FAULT", fault}});
    EXPECT_EQ(result.status, c.status);
    if (c.args[0] != "R0501" && *c.place == '\0') {
      EXPECT_EQ(result.console, (c.args[0] == "NEW" ? kBanner : "") + (c.notice ? kNoJournal : ""));
    }
    char line[64] = "";
    if (*c.place != '\0') {
      snprintf(line, sizeof line, "Runtime error %03d at 0000:%s.\r\n", c.status, c.place);
    }
    EXPECT_EQ(result.out, line);
    const std::string data = Data();
    const std::string written = c.args[0] == "NEW" ? EmptyFile() : FileWithDay(kMay1, new_day);
    switch (c.left) {
      case Left::kUnchanged:
        EXPECT_EQ(data, file);
        break;
      case Left::kEmpty:
        EXPECT_EQ(data, "");
        break;
      case Left::kPartial:
        EXPECT_GT(data.size(), 0u);
        EXPECT_LT(data.size(), kFileSize);
        EXPECT_EQ(data, EmptyFile().substr(0, data.size()));
        break;
      case Left::kWritten:
        EXPECT_EQ(data, written);
        break;
      case Left::kHalfUntilRepaired: {
        // The write is cut at the sector boundary before its half, as a disk tears it.
        constexpr size_t kStart = kMay1 * kRecordSize;
        constexpr size_t kCut = (kStart + kRecordSize / 2) / 512 * 512 - kStart;
        std::string half = file;
        half.replace(kStart, kCut, new_day.substr(0, kCut));
        EXPECT_EQ(data, half);
        break;
      }
    }
    if (c.args[0] == "NEW") {
      EXPECT_FALSE(ReadFileBytes(dir_.File("KALVET.NEW")));
      continue;
    }
    // The next run leaves a whole record, and no journal. The half written here holds every byte
    // in which the new record differs from the old: the day holds the whole new record, which is
    // kept.
    const RunResult next = Kalvet({"R0501"});
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(Data(),
              c.left == Left::kWritten || c.left == Left::kHalfUntilRepaired ? written : file);
    EXPECT_FALSE(ReadFileBytes(dir_.File("KALVET.JNL")));
  }
}

// The fault-injecting build refuses a setting that names no fault it can make, before the run
// begins: exit status 2 and a message, nothing shown and the file untouched.
TEST_F(Store, FaultSettingsThatNameNoFaultAreRefused) {
  SetData(EmptyFile());
  const struct {
    const char* setting;
    const char* why;
  } cases[] = {
      {"", "three fields are needed"},
      {"open:1", "three fields are needed"},
      {"opne:1:EIO", "no such call"},
      {":1:EIO", "no such call"},
      {"open:0:EIO", "N must be a number from 1"},
      {"open:x:EIO", "N must be a number from 1"},
      {"open::EIO", "N must be a number from 1"},
      {"open:1:EBOGUS", "unknown action"},
      {"open:1:eio", "unknown action"},
      {"open:1:0", "unknown action"},
      {"open:1:EIO:x", "unknown action"},
      {"open:1:SIGBOGUS", "unknown action"},
      {"open:1:", "unknown action"},
      {"lseek:1:short", "only a read or a write can be short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const RunResult result =
        Kalvet({"A19680501:x"}, {}, KALVET_FAULT_BINARY, {{"KALVET_FAULT", c.setting}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind(std::string("kalvet-fault: KALVET_FAULT=") + c.setting + ": " +
                                   c.why + "; the form is CALL:N:ACTION",
                               0),
              0u)
        << result.err;
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Data(), EmptyFile());
  }
}

TEST_F(Store, InjectedFailuresOfTheOpenAreReportFive) {
  SetData(EmptyFile());
  const struct {
    const char* word;
    StepOf step;
    const char* action;
  } opens[] = {
      {"D0501,1", steps::kBookOpen, "ENOENT"},    {"D0501,1", steps::kBookOpen, "EACCES"},
      {"D0501,1", steps::kBookLock, "ENOLCK"},    {"D0501,1", steps::kBookOpenFlags, "EBADF"},
      {"R0501", steps::kBookOpenFlags, "EINVAL"}, {"R0501", steps::kBookOpenStatus, "EIO"},
  };
  for (const auto& c : opens) {
    SCOPED_TRACE(std::string(c.word) + " " + c.step.name + " " + c.action);
    RunOptions untouched;
    untouched.args = {c.word};
    untouched.dir = dir_.path();
    std::vector<TracedCall> calls;
    RunTraced(untouched, &calls);
    const std::string fault = FaultAt(calls, c.step, c.action);
    const RunResult result = Kalvet({c.word}, {}, KALVET_FAULT_BINARY, {{"KALVET_FAULT", fault}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.console, kBanner + kNotFound);
    EXPECT_EQ(result.out, "");
  }
  // The close before the full-day report is checked at its own place.
  std::vector<std::string> slots(20, Slot(3, 2000, "c"));
  std::string file = EmptyFile();
  file.replace(kMay1 * kRecordSize, kRecordSize, RecordOf(slots));
  SetData(file);
  RunOptions traced;
  traced.args = {"A20000501:x"};
  traced.dir = dir_.path();
  std::vector<TracedCall> calls;
  EXPECT_EQ(RunTraced(traced, &calls).status, 1);
  const RunResult result = Kalvet({"A20000501:x"}, {}, KALVET_FAULT_BINARY,
                                  {{"KALVET_FAULT", FaultAt(calls, steps::kBookClose, "EIO")}});
  EXPECT_EQ(result.status, 162);
  EXPECT_EQ(result.out, "Runtime error 162 at 0000:0254.\r\n");
  EXPECT_EQ(Data(), file);
}

// Twenty adds to one day started at once, each made slow between its read and its write-back:
// without the lock most of them would overwrite each other's entry.
TEST_F(Store, ConcurrentAddsLoseNothing) {
  SetData(EmptyFile());
  std::vector<RunResult> results(20);
  std::vector<std::thread> runs;
  for (int i = 0; i < 20; ++i) {
    runs.emplace_back([&, i] {
      RunOptions options;
      options.args = {"B19680501:entry" + std::to_string(i)};
      options.dir = dir_.path();
      options.terminal = false;
      options.program = KALVET_FAULT_BINARY;
      options.env = {{"LC_ALL", "C.UTF-8"}, {"KALVET_SLOW_READ_MS", "20"}};
      options.timeout_ms = 30000;
      results[static_cast<size_t>(i)] = kalvet_test::Run(options);
    });
  }
  for (std::thread& run : runs) run.join();
  for (const RunResult& result : results) {
    EXPECT_EQ(result.harness_error, "");
    EXPECT_EQ(result.status, 0);
  }
  const std::string day = Day(kMay1);
  std::vector<bool> seen(20, false);
  for (int slot = 0; slot < 20; ++slot) {
    ASSERT_EQ(day[slot * 64], 2) << "slot " << slot;
    const std::string text = day.substr(slot * 64 + 4, static_cast<size_t>(day[slot * 64 + 3]));
    ASSERT_EQ(text.substr(0, 5), "entry");
    seen[static_cast<size_t>(std::stoi(text.substr(5)))] = true;
  }
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(seen[static_cast<size_t>(i)]) << i;
  const RunResult result = Kalvet({"A19680501:one more"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.console, kDayFull);
}

}  // namespace
}  // namespace kalvet_test
