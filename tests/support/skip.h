// Skipping a test that cannot run here: a tool, a locale or a build that this machine lacks.
//
//   if (!wine) KALVET_SKIP() << "wine is not installed";
//
// skips with the message, as GTEST_SKIP does, for a developer's ctest on a machine without that
// tool. tools/check sets KALVET_NO_SKIP=1 in the environment of everything it runs: there the same
// line fails the test with the same message, because a green check must have run every test. Use
// it for every skip (never GTEST_SKIP itself), and in a script or a program of the suite do the
// same: skip with a message, or fail with it when KALVET_NO_SKIP is set and not 0. tools/check
// also fails a part whose ctest reports a test skipped or not run, so a plain skip does not pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace kalvet_test {

inline bool SkipsAreFailures() {
  const char* value = std::getenv("KALVET_NO_SKIP");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace kalvet_test

// Returns from the test (or the function) like GTEST_SKIP; stream the reason into it.
#define KALVET_SKIP()                                                                           \
  return GTEST_MESSAGE_(                                                                        \
      ::kalvet_test::SkipsAreFailures() ? "Cannot run, and KALVET_NO_SKIP makes that a failure" \
                                        : "Skipped",                                            \
      ::kalvet_test::SkipsAreFailures() ? ::testing::TestPartResult::kFatalFailure              \
                                        : ::testing::TestPartResult::kSkip)
