#include "companion/import_fields.h"

#include "services/numbers.h"

SlotCategory CategoryOf(const CsvField& field) {
  if (field.length == 1) {
    const SlotCategory letter = CategoryOfLetter(field.bytes[0]);
    if (letter != kEmptySlot) return letter;
  }
  if (field.length < 1 || field.length > 3 || field.bytes[0] == '0') return kEmptySlot;
  int value = 0;
  for (int i = 0; i < field.length; ++i) {
    if (field.bytes[i] < '0' || field.bytes[i] > '9') return kEmptySlot;
    value = value * 10 + (field.bytes[i] - '0');
  }
  return value <= 255 ? static_cast<SlotCategory>(value) : kEmptySlot;
}

int32_t NumberOf(const CsvField& field) {
  // Speed: a month or a day of one or two ASCII digits, as nearly every line has them, without
  // the general reading (spaces, a sign, hexadecimal); the same value.
  const auto digit = [&field](int i) {
    return static_cast<unsigned>(static_cast<unsigned char>(field.bytes[i])) - '0';
  };
  if (field.length == 1 && digit(0) < 10) return static_cast<int32_t>(digit(0));
  if (field.length == 2 && digit(0) < 10 && digit(1) < 10) {
    return static_cast<int32_t>(digit(0) * 10 + digit(1));
  }
  return ToNumberOrZero(field.bytes, field.length);
}

bool ParseYear(const CsvField& field, int32_t* year) {
  const auto* b = reinterpret_cast<const unsigned char*>(field.bytes);
  // Speed: four ASCII digits, as nearly every line has them, in one go; the same value.
  if (field.length == 4) {
    const unsigned d[4] = {b[0] - 48u, b[1] - 48u, b[2] - 48u, b[3] - 48u};
    if (d[0] < 10 && d[1] < 10 && d[2] < 10 && d[3] < 10) {
      *year = static_cast<int32_t>(((d[0] * 10 + d[1]) * 10 + d[2]) * 10 + d[3]);
      return true;
    }
  }
  int i = 0;
  int end = field.length;
  while (i < end && b[i] == ' ') ++i;
  while (end > i && b[end - 1] == ' ') --end;
  *year = 0;
  if (i == end) return true;
  int sign = 1;
  if (b[i] == '+' || b[i] == '-') {
    sign = b[i] == '-' ? -1 : 1;
    ++i;
  } else if (i + 1 < end && b[i] == 0x81 && (b[i + 1] == 0x7B || b[i + 1] == 0x7C)) {
    sign = b[i + 1] == 0x7C ? -1 : 1;
    i += 2;
  }
  int digits = 0;
  int32_t value = 0;
  while (i < end) {
    int digit;
    if (b[i] >= '0' && b[i] <= '9') {
      digit = b[i] - '0';
      ++i;
    } else if (i + 1 < end && b[i] == 0x82 && b[i + 1] >= 0x4F && b[i + 1] <= 0x58) {
      digit = b[i + 1] - 0x4F;
      i += 2;
    } else {
      return false;
    }
    ++digits;
    if (value < 100000) value = value * 10 + digit;  // far out of range already
  }
  if (digits == 0) return false;
  *year = sign * value;
  return true;
}
