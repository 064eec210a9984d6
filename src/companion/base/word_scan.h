// Eight bytes of a text at a time, for the scans that pass over every byte of a book's notes:
// one test for a word of plain ASCII instead of eight.
#pragma once

#include <cstdint>
#include <cstring>

constexpr uint64_t kByteOnes = 0x0101010101010101u;
constexpr uint64_t kByteHighs = 0x8080808080808080u;

inline uint64_t LoadWord(const char* bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
  return word;
}

// True when a byte of the word is below 20h or above 7Eh. A borrow or carry between bytes only
// ever starts at such a byte, so a word of printable ASCII never tests true.
constexpr bool HasNonPrintable(uint64_t word) {
  return (((word - 0x20 * kByteOnes) | (word + kByteOnes) | word) & kByteHighs) != 0;
}

// True when a byte of the word is b.
constexpr bool HasByte(uint64_t word, unsigned char b) {
  const uint64_t zero_where_b = word ^ (b * kByteOnes);
  return ((zero_where_b - kByteOnes) & ~zero_where_b & kByteHighs) != 0;
}
