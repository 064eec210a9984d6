/*
 * Runs every byte value through both key tests.
 */
#include "front/delete.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DeleteAnswer, OnlyTheAnswerKeysEndTheWait) {
  std::string answers, yes;
  // An int, since a uint8_t could not reach 256; answers collect in byte order.
  for (int key = 0; key < 256; ++key) {
    if (IsAnswerKey(static_cast<uint8_t>(key))) answers += static_cast<char>(key);
    if (IsYesKey(static_cast<uint8_t>(key))) yes += static_cast<char>(key);
  }
  EXPECT_EQ(answers, "\r\x1bNYny");
  EXPECT_EQ(yes, "\rYy");
}

}  // namespace
