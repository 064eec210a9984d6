// Numbers written as a fixed number of decimal digits, as the formats write days and counts.
#pragma once

// Writes value, 0 or more and below 10 to the power of width, as width digits with leading zeros;
// returns the end.
constexpr char* PutFixedDigits(char* at, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + width;
}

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
