/*
 * Checks how messages are put together, without writing to standard error or ending the process.
 * Tables of cases drive the placeholder and escaping tests, while a separate test fills a message
 * to its limit. Results are compared by the message's length, so zero bytes and cut texts are seen
 * exactly.
 */
#include "companion/base/companion_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Format(const char* format, const char* first, const char* second = nullptr) {
  CompanionMessage message{};
  AppendFormat(message, format, first, second);
  return std::string(message.bytes, static_cast<size_t>(message.length));
}

TEST(AppendFormat, ValuesInOrderOrByNumber) {
  const struct {
    const char* format;
    const char* first;
    const char* second;
    // The cases include a missing second value, which leaves a gap, and an unknown or unfinished
    // placeholder, which stays as it was written.
    std::string result;
  } cases[] = {
      {"no values", "x", nullptr, "no values"},
      {"'%s'", "x", nullptr, "'x'"},
      {"%s of %s", "3", "6", "3 of 6"},
      // A translation may put the values in its own order.
      {"%2$s のうち %1$s", "3", "6", "6 のうち 3"},
      {"%1$s, %1$s", "a", nullptr, "a, a"},
      {"100%% %s", "sure", nullptr, "100% sure"},
      {"%s and %s", "only", nullptr, "only and "},
      {"%d stays", "x", nullptr, "%d stays"},
      {"ends in %", "x", nullptr, "ends in %"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.first, c.second), c.result) << c.format;
}

TEST(CompanionMessage, LongMessagesAreCutAndKeepRoomForTheLineEnd) {
  CompanionMessage message{};
  // Of the 2000 bytes 1023 are kept, and the number added afterwards must leave the length
  // unchanged.
  const std::string long_value(2000, 'v');
  AppendFormat(message, "%s", long_value.c_str());
  EXPECT_EQ(message.length, static_cast<int>(sizeof message.bytes) - 1);
  AppendNumber(message, 5);
  EXPECT_EQ(message.length, static_cast<int>(sizeof message.bytes) - 1);
}

// A file name of control bytes (a title, a bell) reaches the terminal as text.
TEST(CompanionMessage, ControlBytesAreShownAsText) {
  // The case with a zero byte gives its length, 7, since a string built from the literal alone
  // would stop after "a". Its last two bytes, 82h and A0h, must come through unescaped.
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain.ics", "plain.ics"},
      {"\x1b]0;title\x07.ics", "\\x1B]0;title\\x07.ics"},
      {std::string("a\0b\x7f\x1f\x82\xa0", 7), "a\\x00b\\x7F\\x1F\x82\xa0"},
      {"\t\r\n", "\\x09\\x0D\\x0A"},
  };
  for (const auto& c : cases) {
    CompanionMessage message{};
    AppendShown(message, c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::string(message.bytes, static_cast<size_t>(message.length)), c.shown);
  }
}

}  // namespace
