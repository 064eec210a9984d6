// What the CSV import's end-to-end tests share: the CSV header of every column, and imports that
// must succeed and exports, in a directory with a book.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "companion_support.h"

namespace kalvet_test {

inline const std::string kHeader = "month,day,category,number,year,text\r\n";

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

}  // namespace kalvet_test
