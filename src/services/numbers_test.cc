/*
 * Checks number conversion in both directions and the blank text at the edges of their ranges. The
 * first two tests run tables of cases, each failure naming its input; the last compares
 * DecimalOf's text directly, which relies on its closing zero byte.
 */
#include "services/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

int32_t Convert(const std::string& text) {
  return ToNumberOrZero(text.data(), static_cast<int>(text.size()));
}

TEST(ToNumberOrZero, AcceptsOnlyWholeNumbers) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // The decimal limit is tested before each digit is added: for 2147483648 the last step has
  // 214748364 > (2147483647 - 8) / 10 = 214748363, so the result is 0. Hexadecimal takes all 32
  // bits, and a minus negates modulo 2^32, so -$FFFFFFFF gives 1.
  const Case cases[] = {
      {"", 0},
      {"   ", 0},
      {"05", 5},
      {"5", 5},
      {" 5", 5},
      {"   42", 42},
      {"5 ", 0},
      {"\t5", 0},
      {"+7", 7},
      {"-1", -1},
      {"$1F", 31},
      {"$1f", 31},
      {"$C", 12},
      {"-$10", -16},
      {"+$10", 16},
      {"$", 0},
      {"-", 0},
      {"+", 0},
      {"$G", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"--5", 0},
      {"5-", 0},
      {"1,2", 0},
      {"0x10", 0},
      {"\x82\x54", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483647", -2147483647},
      {"-2147483648", 0},
      {"00000000000000000000000000000012", 12},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$7fffffff", INT32_MAX},
      {"$000000001", 1},
      {"$100000000", 0},
      {"-$FFFFFFFF", 1},
      {"$-1", 0},
      {"$ 1", 0},
      {"99999999999", 0},
      {"12$", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.text), c.value) << '"' << c.text << '"';
}

TEST(BlankText, CapsAt255AndIsEmptyBelowOne) {
  const struct {
    int16_t n;
    int length;
  } cases[] = {{60, 60}, {255, 255}, {300, 255}, {1, 1}, {0, 0}, {-3, 0}};
  for (const auto& c : cases) {
    const Text text = BlankText(c.n);
    ASSERT_EQ(text.length, c.length) << c.n;
    EXPECT_EQ(std::string(text.bytes, text.length),
              std::string(static_cast<size_t>(c.length), ' '));
  }
}

TEST(DecimalOf, SignedNumbers) {
  EXPECT_STREQ(DecimalOf(0).text, "0");
  EXPECT_STREQ(DecimalOf(468480).text, "468480");
  EXPECT_STREQ(DecimalOf(-999).text, "-999");
  EXPECT_EQ(DecimalOf(-999).length, 4);
  // The magnitude 2^63 does not fit int64_t, so this case needs the negation done in unsigned
  // arithmetic.
  EXPECT_STREQ(DecimalOf(INT64_MIN).text, "-9223372036854775808");
}

}  // namespace
