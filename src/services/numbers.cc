#include "services/numbers.h"

#include <cstring>

namespace {

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

int32_t ToNumberOrZero(const char* bytes, int length) {
  int i = 0;
  while (i < length && bytes[i] == ' ') ++i;
  if (i == length) return 0;
  bool negative = false;
  if (bytes[i] == '+' || bytes[i] == '-') {
    negative = bytes[i] == '-';
    ++i;
  }
  if (i == length) return 0;
  uint32_t value = 0;
  if (bytes[i] == '$') {
    ++i;
    if (i == length || HexDigitValue(bytes[i]) < 0) return 0;
    for (; i < length && HexDigitValue(bytes[i]) >= 0; ++i) {
      if (value > 0x0FFFFFFFu) return 0;  // a 1 bit would leave the top
      value = (value << 4) | static_cast<uint32_t>(HexDigitValue(bytes[i]));
    }
  } else {
    if (!IsDecimalDigit(bytes[i])) return 0;
    for (; i < length && IsDecimalDigit(bytes[i]); ++i) {
      const auto digit = static_cast<uint32_t>(bytes[i] - '0');
      if (value > (2147483647u - digit) / 10) return 0;  // would exceed 2^31 - 1
      value = value * 10 + digit;
    }
  }
  if (i != length) return 0;
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

Text BlankText(int16_t n) {
  Text text;
  text.length = static_cast<uint8_t>(n < 1 ? 0 : n > TextCapacity ? TextCapacity : n);
  for (int i = 0; i < text.length; ++i) text.bytes[i] = ' ';
  return text;
}

Decimal DecimalOf(int64_t value) {
  // Two digits at a time from a table, from the right, into the end of the text; then moved to
  // its start. Speed: the numbers shown (days, months, years, counts) take one to two steps,
  // where a digit at a time would cost a list 0.8% more.
  uint64_t rest = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[24];
  int at = sizeof digits;
  while (rest >= 100) {
    const auto pair = static_cast<size_t>(rest % 100);
    rest /= 100;
    digits[--at] = kDigitPairs.pair[pair][1];
    digits[--at] = kDigitPairs.pair[pair][0];
  }
  if (rest >= 10) {
    digits[--at] = kDigitPairs.pair[rest][1];
    digits[--at] = kDigitPairs.pair[rest][0];
  } else {
    digits[--at] = static_cast<char>('0' + rest);
  }
  if (value < 0) digits[--at] = '-';
  Decimal decimal;
  decimal.length = static_cast<int>(sizeof digits) - at;
  memcpy(decimal.text, digits + at, static_cast<size_t>(decimal.length));
  decimal.text[decimal.length] = 0;
  return decimal;
}
