// ASCII letters without their case, as names of character sets, properties, columns and files are
// compared: only A to Z and a to z change, every other byte is itself.
#pragma once

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the two texts are the same but for the case of their ASCII letters.
constexpr bool SameIgnoringAsciiCase(const char* a, int a_length, const char* b, int b_length) {
  if (a_length != b_length) return false;
  for (int i = 0; i < a_length; ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}
