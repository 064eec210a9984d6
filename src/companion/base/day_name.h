// A day of the book by its name of digits.
#pragma once

#include "services/numbers.h"

// A day of the book named as the text export writes it: "05-01", with its terminator.
struct MonthDayName {
  char text[6];
};
constexpr MonthDayName MonthDayNameOf(int month, int day) {
  MonthDayName name{};
  PutFixedDigits(name.text, month, 2);
  name.text[2] = '-';
  PutFixedDigits(name.text + 3, day, 2);
  return name;
}
