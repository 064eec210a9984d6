// The book through kalvet's commands: the whole file the creation writes, adds, lists and the
// delete question in one session, the add's text rules, a full day and missing notes, and twenty
// adds at once under the lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "store_fixture.h"

namespace kalvet_test {
namespace {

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
