// What the store's end-to-end tests share: a directory with the book, kalvet run in it, the book's
// bytes and a day's record, a listed line and the answer to the delete question.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace kalvet_test {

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

inline std::string Line(const std::string& text) {
  return text + "\r\n";
}

// Answers the delete question. Keys typed before the program has discarded the type-ahead, just
// after the question shows, would be lost, so the answer waits until the program waits for a key.
inline std::vector<Step> Answer(const std::string& keys) {
  return {WaitFor(kQuestion), WaitForKeyWait(), Send(keys)};
}

}  // namespace kalvet_test
